# Shared by the completion checks; sourced, not run. The caller sets `shell`
# and `file` (the generated completion) and, for bash, `bash_function` and
# `command` (the completion function and the command it completes).
failures=0

expect() {  # expect LABEL WANT GOT
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s %s\n  want: %s\n  got:  %s\n' "$shell" "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# Completes the command line in $1 (up to its end) with the real
# bash-completion helpers and prints the offers, sorted, on one line.
ask_bash() {
  BASH_COMPLETION_FILE=$file LINE=$1 FUNCTION=$bash_function COMMAND=$command bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$BASH_COMPLETION_FILE"
    COMP_LINE=$LINE
    COMP_POINT=${#LINE}
    read -ra COMP_WORDS <<<"$LINE"
    [[ $LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "$FUNCTION" "$COMMAND" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' | paste -sd' ' -
}

# The same with fish's own completion of the line.
ask_fish() {
  fish --no-config -c "source '$file'; complete -C '$1'" | cut -f1 | sort | paste -sd' ' -
}
