#include "tools/ov-query-id/completions.h"

namespace ov::tool {

namespace {

// Options whose value is a list of file names.
bool namesFiles(const std::string& name) { return name == "config-file"; }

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
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

constexpr const char* kBashHead = R"(# bash completion for ov-query-id                         -*- shell-script -*-
# Generated from the program's option registry.

_ov_query_id()
{
    local cur prev words cword
    _init_completion -n = || return

    # The options end at "--" or at the first argument that is not one (a
    # lone "-" too); FILE arguments follow.
    local i=1 word name
    while ((i < cword)); do
        word=${words[i]}
        if [[ $word == -- || $word != -?* ]]; then
            _filedir
            return
        fi
        name=${word#-}
        name=${name#-}
        if [[ $name != *=* ]] && _ov_query_id_takes_value "$name"; then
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
        _ov_query_id_values "${option#-}"
        return
    fi

    if [[ $cur == -[!-]* ]]; then
        COMPREPLY=($(compgen -P - -W "$_ov_query_id_options" -- "${cur#-}"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -P -- -W "$_ov_query_id_options" -- "${cur#--}"))
    else
        _filedir
    fi
} &&
    complete -F _ov_query_id ov-query-id
)";

std::string bashScript(const std::vector<CompletionOption>& options) {
  std::vector<std::string> names;
  std::vector<std::string> valued;
  std::vector<std::string> bools;
  std::string cases;
  for (const CompletionOption& o : options) {
    names.push_back(o.name);
    if (o.isBool) {
      bools.push_back(o.name);
      continue;
    }
    valued.push_back(o.name);
    if (o.takesFiles) {
      cases += "        " + o.name + ") _filedir ;;\n";
    } else if (!o.choices.empty()) {
      cases += "        " + o.name + ") COMPREPLY=($(compgen -W " + shellSingleQuoted(join(o.choices, " ")) +
               " -- \"$cur\")) ;;\n";
    }
  }
  std::string out = kBashHead;
  out += "\n_ov_query_id_options=" + shellSingleQuoted(join(names, " ")) + "\n\n";
  out += "# Whether the option takes a value (as the next argument or after \"=\").\n";
  out += "_ov_query_id_takes_value()\n{\n    case $1 in\n        " + join(valued, " | ") +
         ") return 0 ;;\n    esac\n    return 1\n}\n\n";
  out += "# The values of an option, for the word in cur.\n";
  out += "_ov_query_id_values()\n{\n    case $1 in\n" + cases;
  out += "        " + join(bools, " | ") + ") COMPREPLY=($(compgen -W 'true false' -- \"$cur\")) ;;\n";
  out += "    esac\n}\n\n# ex: filetype=sh\n";
  return out;
}

}  // namespace

std::vector<CompletionOption> completionOptions(const config::Config& cfg) {
  std::vector<CompletionOption> out;
  cfg.flags().VisitAll([&](const config::Flag& f) {
    out.push_back({f.Name, f.Usage, f.Value->IsBoolFlag(), namesFiles(f.Name), f.Value->Choices()});
  });
  return out;
}

std::string bashCompletion(const config::Config& cfg) { return bashScript(completionOptions(cfg)); }

std::string zshCompletion(const config::Config& cfg) {
  std::string out = "#compdef ov-query-id\n# zsh completion for ov-query-id, generated from its option registry.\n\n";
  out += "# The options end at \"--\" or at the first argument that is not one; FILE\n"
         "# arguments follow.\n";
  out += "_arguments -S \\\n";
  for (const CompletionOption& o : completionOptions(cfg)) {
    const std::string help = "[" + zshEscape(o.usage) + "]";
    for (const char* dashes : {"-", "--"}) {
      std::string argument = dashes + o.name;
      if (o.isBool) {
        argument += help;
      } else {
        argument += "=" + help + ":" + zshEscape(o.name) + ":";
        if (o.takesFiles) {
          argument += "_files";
        } else if (!o.choices.empty()) {
          argument += "(" + join(o.choices, " ") + ")";
        } else {
          argument += " ";
        }
      }
      out += "  " + shellSingleQuoted(argument) + " \\\n";
    }
  }
  out += "  '*:file:_files'\n";
  return out;
}

std::string fishCompletion(const config::Config& cfg) {
  std::string out = "# fish completion for ov-query-id, generated from its option registry.\n";
  for (const CompletionOption& o : completionOptions(cfg)) {
    out += "complete -c ov-query-id -l " + o.name + " -o " + o.name;
    if (o.takesFiles) {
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
