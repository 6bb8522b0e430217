#!/usr/bin/env bash
# Asks a generated completion of ov-query-records what a shell would offer:
# its options and their values, then FORMAT, then files.
# Usage: check_records_completions.sh bash|zsh|fish COMPLETION_FILE
set -euo pipefail
shell=$1
file=$2
bash_function=_ov_query_records
command=ov-query-records
. "$(dirname "$0")/completion_harness.sh"

case $shell in
bash)
  ask() { ask_bash "$1"; }
  expect "--max" "--max-statement-length" "$(ask 'ov-query-records --max')"
  expect "--duration-unit " "ms s us" "$(ask 'ov-query-records --duration-unit ')"
  expect "FORMAT" "mysql-slow" "$(ask 'ov-query-records mysql-')"
  expect "FORMAT after an option and its value" "mysql-slow" "$(ask 'ov-query-records --max-statement-length 9 my')"
  expect "FORMAT after --" "mysql-slow" "$(ask 'ov-query-records -- my')"
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  touch "$dir/slow.log" "$dir/--max-file"
  cd "$dir"
  expect "FILE after FORMAT" "slow.log" "$(ask 'ov-query-records mysql-slow sl')"
  expect "FILE after FORMAT, not an option" "--max-file" "$(ask 'ov-query-records mysql-slow --max')"
  expect "FILE after -- FORMAT" "slow.log" "$(ask 'ov-query-records -- mysql-slow sl')"
  ;;
fish)
  ask() { ask_fish "$1"; }
  expect "--max" "--max-statement-length" "$(ask 'ov-query-records --max')"
  expect "--duration-unit " "ms s us" "$(ask 'ov-query-records --duration-unit ')"
  expect "FORMAT" "mysql-slow" "$(ask 'ov-query-records mysql-')"
  ;;
zsh)
  zsh -n "$file"
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  cp "$file" "$dir/_ov-query-records"
  out=$(ZDOTDIR=$dir zsh -fc "fpath=('$dir' \$fpath); autoload -Uz compinit; compinit -u -d '$dir/dump';
        print -r -- \${_comps[ov-query-records]}" 2>&1)
  expect "compinit registers the function" "_ov-query-records" "$out"
  grep -q "'1:log format:(" "$file" || { echo "FAIL zsh: no FORMAT argument"; failures=$((failures + 1)); }
  ;;
*)
  echo "unknown shell $shell" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
