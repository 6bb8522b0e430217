#!/usr/bin/env bash
# Asks a generated completion of ov-query-id what a shell would offer.
# Usage: check_completions.sh bash|zsh|fish COMPLETION_FILE
set -euo pipefail
shell=$1
file=$2
bash_function=_ov_query_id
command=ov-query-id
. "$(dirname "$0")/completion_harness.sh"

case $shell in
bash)
  ask() { ask_bash "$1"; }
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
  ask() { ask_fish "$1"; }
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
