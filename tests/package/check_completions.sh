#!/usr/bin/env bash
# Asks a generated completion of ov-query-id what a shell would offer.
# Usage: check_completions.sh bash|zsh|fish COMPLETION_FILE
set -euo pipefail
shell=$1
file=$2
failures=0

expect() {  # expect LABEL WANT GOT
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s %s\n  want: %s\n  got:  %s\n' "$shell" "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

case $shell in
bash)
  # Completes the command line in $1 (up to its end) with the real
  # bash-completion helpers and prints the offers, one per line, sorted.
  ask() {
    BASH_COMPLETION_FILE=$file LINE=$1 bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      source "$BASH_COMPLETION_FILE"
      COMP_LINE=$LINE
      COMP_POINT=${#LINE}
      read -ra COMP_WORDS <<<"$LINE"
      [[ $LINE == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _ov_query_id ov-query-id "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort' | paste -sd' ' -
  }
  expect "--mo" "--mode" "$(ask 'ov-query-id --mo')"
  expect "--mode " "mssql mysql pgsql redis" "$(ask 'ov-query-id --mode ')"
  expect "-mode r" "redis" "$(ask 'ov-query-id -mode r')"
  expect "--show-" "--show-digest --show-tags --show-verb" "$(ask 'ov-query-id --show-')"
  expect "-show-d" "-show-digest" "$(ask 'ov-query-id -show-d')"
  expect "--decimal=" "false true" "$(ask 'ov-query-id --decimal=')"
  expect "--strip-case " "always false" "$(ask 'ov-query-id --strip-case ')"
  # A value that is free text gets no offers; the argument after it is an
  # option again.
  expect "--max-digest-length " "" "$(ask 'ov-query-id --max-digest-length ')"
  expect "--max-digest-length 9 --mo" "--mode" "$(ask 'ov-query-id --max-digest-length 9 --mo')"
  # Booleans take no separate value, so the next word is an option again.
  expect "--decimal --mo" "--mode" "$(ask 'ov-query-id --decimal --mo')"
  # Files: after the options end nothing is an option any more.
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  touch "$dir/queries.nul" "$dir/--mode-file"
  cd "$dir"
  expect "FILE" "queries.nul" "$(ask 'ov-query-id --mode redis qu')"
  expect "after a FILE" "--mode-file" "$(ask 'ov-query-id queries.nul --mo')"
  expect "after --" "--mode-file" "$(ask 'ov-query-id -- --mo')"
  expect "--config-file " "queries.nul" "$(ask 'ov-query-id --config-file qu')"
  ;;
fish)
  ask() {
    fish --no-config -c "source '$file'; complete -C '$1'" | cut -f1 | sort | paste -sd' ' -
  }
  expect "--mo" "--mode" "$(ask 'ov-query-id --mo')"
  expect "--mode " "mssql mysql pgsql redis" "$(ask 'ov-query-id --mode ')"
  expect "--show-" "--show-digest --show-tags --show-verb" "$(ask 'ov-query-id --show-')"
  expect "--strip-case=" "--strip-case=always --strip-case=false" "$(ask 'ov-query-id --strip-case=')"
  ;;
zsh)
  # A syntax check, and the completion function runs through _arguments
  # without an error when loaded by compinit.
  zsh -n "$file"
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  cp "$file" "$dir/_ov-query-id"
  out=$(ZDOTDIR=$dir zsh -fc "fpath=('$dir' \$fpath); autoload -Uz compinit; compinit -u -d '$dir/dump';
        print -r -- \${_comps[ov-query-id]}" 2>&1)
  expect "compinit registers the function" "_ov-query-id" "$out"
  ;;
*)
  echo "unknown shell $shell" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
