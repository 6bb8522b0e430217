/*
 * Turns the option registry into completion scripts for bash, zsh and fish, each returned as one
 * string. The three public builders start from the same list, made by completionOptions, and
 * differ in how they write it down. The bash script is a template with placeholders filled in,
 * followed by generated word lists and functions; the zsh script is one long _arguments call; the
 * fish script is one complete line per option. Text from the registry goes through the quoting
 * helper of its shell wherever it lands inside quotes.
 */
#include "tools/ov-query-id/completions.h"

#include <algorithm>

namespace ov::tool {

namespace {

// Options whose value is a list of file names.
bool namesFiles(const std::string& name) { return name == "config-file"; }

// The separator is added only once out holds text, so an empty list gives an empty string. The
// words a and b with " | " give "a | b".
std::string join(const std::vector<std::string>& words, const std::string& sep) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += sep;
    out += w;
  }
  return out;
}

// Text inside single quotes for bash and zsh.
std::string shellSingleQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Single quotes know no escape in these shells, so the quote is closed, a backslashed quote
      // added and the quote opened again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Text inside single quotes for fish, where \ and ' are escaped.
std::string fishSingleQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// An _arguments description or message: brackets, colons and backslashes
// are special there.
std::string zshEscape(const std::string& text) {
  // This escaping comes before shellSingleQuoted, which leaves backslashes alone, so they reach
  // _arguments as written here: a:b becomes a\:b.
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The template that bashHead fills in; names between @ signs are placeholders. The loop walks the
// words before the cursor and steps over the value of an option that takes one. If that step
// passes the cursor, the cursor stands on the value: for "prog -x" with the cursor on word 2 and x
// taking a value, i goes from 1 to 3, which is above 2, so prev is the option to complete for.
// With the cursor on word 3, i stops at 3 and a new word begins. The "-n =" keeps -x=value
// together as one word.
constexpr const char* kBashHead = R"(# bash completion for @PROG@@PAD@-*- shell-script -*-
# Generated from the program's option registry.

@FN@()
{
    local cur prev words cword
    _init_completion -n = || return

@ARGUMENTS_COMMENT@    local i=1 word name
    while ((i < cword)); do
        word=${words[i]}
@END_OF_OPTIONS@        name=${word#-}
        name=${name#-}
        if [[ $name != *=* ]] && @FN@_takes_value "$name"; then
            ((i++))
        fi
        ((i++))
    done

    local option=
    if [[ $cur == -?*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    elif ((i > cword)); then
        option=$prev
    fi
    if [[ $option ]]; then
        option=${option#-}
        @FN@_values "${option#-}"
        return
    fi

    if [[ $cur == -[!-]* ]]; then
        COMPREPLY=($(compgen -P - -W "$@FN@_options" -- "${cur#-}"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -P -- -W "$@FN@_options" -- "${cur#--}"))
    else
@POSITIONAL@    fi
} &&
    complete -F @FN@ @PROG@
)";

// The bash pieces that differ when the first argument after the options is
// a word of a fixed set.
constexpr const char* kFilesEndOfOptions = R"(        if [[ $word == -- || $word != -?* ]]; then
            _filedir
            return
        fi
)";
// The word right after "--" is the first argument and comes from the fixed set; later ones are
// files. With "--" at word 2, the cursor on word 3 gets the set, since 3 < 3 is false, and on word
// 4 it gets file names.
constexpr const char* kFirstEndOfOptions = R"(        if [[ $word == -- ]]; then
            if ((i + 1 < cword)); then
                _filedir
            else
                COMPREPLY=($(compgen -W "$@FN@_first" -- "$cur"))
            fi
            return
        elif [[ $word != -?* ]]; then
            _filedir
            return
        fi
)";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, as it would then match at every
// position without end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Gives a name usable as a prefix for the script's functions and variables: ov-query-id becomes
// _ov_query_id.
std::string functionName(const std::string& program) {
  std::string out = "_" + program;
  for (char& c : out)
    if (c == '-') c = '_';
  return out;
}

// The order of the replacements matters. The pieces put in for @END_OF_OPTIONS@ and @POSITIONAL@
// can contain @FN@ themselves, so @FN@ is replaced after them.
std::string bashHead(const CompletionTarget& target) {
  const bool first = !target.firstArgument.empty();
  std::string head = kBashHead;
  // Pads the program name to 36 columns: 11 characters get 25 spaces, and 35 or more get one. The
  // inner min keeps the unsigned subtraction from wrapping around for long names.
  head = replaceAll(head, "@PAD@", std::string(std::max<size_t>(1, 36 - std::min<size_t>(35, target.program.size())), ' '));
  head = replaceAll(head, "@ARGUMENTS_COMMENT@",
                    first ? "    # The options end at \"--\" or at the first argument that is not one (a\n"
                            "    # lone \"-\" too); that argument is one of a fixed set of words, and FILE\n"
                            "    # arguments follow.\n"
                          : "    # The options end at \"--\" or at the first argument that is not one (a\n"
                            "    # lone \"-\" too); FILE arguments follow.\n");
  head = replaceAll(head, "@END_OF_OPTIONS@", first ? kFirstEndOfOptions : kFilesEndOfOptions);
  head = replaceAll(head, "@POSITIONAL@",
                    first ? "        COMPREPLY=($(compgen -W \"$@FN@_first\" -- \"$cur\"))\n" : "        _filedir\n");
  head = replaceAll(head, "@FN@", functionName(target.program));
  return replaceAll(head, "@PROG@", target.program);
}

// Sorts the options into lists in one pass, then appends to the head the variables and functions
// that the head calls by name.
std::string bashScript(const std::vector<CompletionOption>& options, const CompletionTarget& target) {
  const std::string fn = functionName(target.program);
  std::vector<std::string> names;
  std::vector<std::string> valued;
  std::vector<std::string> bools;
  std::string cases;
  for (const CompletionOption& o : options) {
    names.push_back(o.name);
    if (o.isBool) {
      bools.push_back(o.name);
      // A boolean stays out of valued, so the script's loop does not take the word after it for
      // its value.
      continue;
    }
    valued.push_back(o.name);
    // File names take precedence over choices. An option with neither gets no case, and completing
    // its value then offers nothing.
    if (o.takesFiles) {
      cases += "        " + o.name + ") _filedir ;;\n";
    } else if (!o.choices.empty()) {
      cases += "        " + o.name + ") COMPREPLY=($(compgen -W " + shellSingleQuoted(join(o.choices, " ")) +
               " -- \"$cur\")) ;;\n";
    }
  }
  std::string out = bashHead(target);
  out += "\n" + fn + "_options=" + shellSingleQuoted(join(names, " ")) + "\n";
  if (!target.firstArgument.empty())
    out += "# The words of the first argument after the options.\n" + fn +
           "_first=" + shellSingleQuoted(join(target.firstArgument, " ")) + "\n";
  out += "\n# Whether the option takes a value (as the next argument or after \"=\").\n";
  // The names joined by " | " form a single case pattern; any other name falls through to return
  // 1.
  out += fn + "_takes_value()\n{\n    case $1 in\n        " + join(valued, " | ") +
         ") return 0 ;;\n    esac\n    return 1\n}\n\n";
  out += "# The values of an option, for the word in cur.\n";
  out += fn + "_values()\n{\n    case $1 in\n" + cases;
  // Booleans get here only in the form -name=, because the takes_value function refuses them and
  // the word after one is never treated as its value.
  out += "        " + join(bools, " | ") + ") COMPREPLY=($(compgen -W 'true false' -- \"$cur\")) ;;\n";
  out += "    esac\n}\n\n# ex: filetype=sh\n";
  return out;
}

}  // namespace

std::vector<CompletionOption> completionOptions(const config::Config& cfg) {
  std::vector<CompletionOption> out;
  cfg.flags().VisitAll([&](const config::Flag& f) {
    // Whether an option takes files is the one thing decided here by name, through namesFiles; the
    // other fields come from the flag. A new option that names files has to be added there.
    out.push_back({f.Name, f.Usage, f.Value->IsBoolFlag(), namesFiles(f.Name), f.Value->Choices()});
  });
  return out;
}

std::string bashCompletion(const config::Config& cfg, const CompletionTarget& target) {
  return bashScript(completionOptions(cfg), target);
}

std::string zshCompletion(const config::Config& cfg, const CompletionTarget& target) {
  const std::string& program = target.program;
  std::string out =
      "#compdef " + program + "\n# zsh completion for " + program + ", generated from its option registry.\n\n";
  out += target.firstArgument.empty()
             ? "# The options end at \"--\" or at the first argument that is not one; FILE\n"
               "# arguments follow.\n"
             : "# The options end at \"--\" or at the first argument that is not one, a word of\n"
               "# a fixed set; FILE arguments follow.\n";
  // With -S, _arguments completes no options after "--". Each specification below ends in a
  // backslash to continue the call, up to the last one.
  out += "_arguments -S \\\n";
  for (const CompletionOption& o : completionOptions(cfg)) {
    const std::string help = "[" + zshEscape(o.usage) + "]";
    // Both spellings of an option are accepted, so each gets its own specification.
    for (const char* dashes : {"-", "--"}) {
      std::string argument = dashes + o.name;
      if (o.isBool) {
        argument += help;
      } else {
        // The form is -name=[help]:message:action, where "=" lets the value follow either in the
        // same word or as the next one.
        argument += "=" + help + ":" + zshEscape(o.name) + ":";
        if (o.takesFiles) {
          argument += "_files";
        } else if (!o.choices.empty()) {
          argument += "(" + join(o.choices, " ") + ")";
        } else {
          // A single space as the action shows the message but offers no matches, for values that
          // cannot be listed.
          argument += " ";
        }
      }
      out += "  " + shellSingleQuoted(argument) + " \\\n";
    }
  }
  if (!target.firstArgument.empty())
    out += "  " + shellSingleQuoted("1:" + zshEscape(target.firstArgumentName) + ":(" + join(target.firstArgument, " ") + ")") +
           " \\\n";
  // Covers the remaining arguments and ends the command, so it carries no continuation backslash.
  out += "  '*:file:_files'\n";
  return out;
}

std::string fishCompletion(const config::Config& cfg, const CompletionTarget& target) {
  const std::string& program = target.program;
  std::string out = "# fish completion for " + program + ", generated from its option registry.\n";
  if (!target.firstArgument.empty())
    out += "complete -c " + program + " -n '__fish_is_nth_token 1' -f -a " +
           fishSingleQuoted(join(target.firstArgument, " ")) + " -d " + fishSingleQuoted(target.firstArgumentName) +
           "\n";
  for (const CompletionOption& o : completionOptions(cfg)) {
    // In fish, -l declares the form with two dashes and -o the long name with a single dash.
    out += "complete -c " + program + " -l " + o.name + " -o " + o.name;
    if (o.takesFiles) {
      // -r demands a value and -F allows files for it; -x below demands a value and rules files
      // out. A boolean gets none of these flags.
      out += " -r -F";
    } else if (!o.choices.empty()) {
      out += " -x -a " + fishSingleQuoted(join(o.choices, " "));
    } else if (!o.isBool) {
      out += " -x";
    }
    out += " -d " + fishSingleQuoted(o.usage) + "\n";
  }
  return out;
}

}  // namespace ov::tool
