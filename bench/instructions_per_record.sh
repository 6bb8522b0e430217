#!/usr/bin/env bash
# Instructions per record of a whole process, counted by callgrind (which
# does not drift with the machine's load): the process runs over N and over
# 10 N records of the same workload, and the difference is divided by 9 N,
# so start-up does not count.
#
#   bench/instructions_per_record.sh BUILD_DIR [KIND DIALECT [N]]
#
# Prints the figure for the tool (--mode DIALECT) and for both ceilings.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [KIND DIALECT [N]]}
kind=${2:-oltp}
dialect=${3:-mysql}
n=${4:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/ov-bench-workload" "$kind" "$dialect" 20261215 --records "$n" >"$work/small"
"$build/bench/ov-bench-workload" "$kind" "$dialect" 20261215 --records $((10 * n)) >"$work/large"

instructions() {  # input, command...
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
    sed -n 's/.*refs: *//p' | tr -d ,
}

per_record() {  # label, command...
  local label=$1
  shift
  local small large
  small=$(instructions "$work/small" "$@")
  large=$(instructions "$work/large" "$@")
  echo "$label: $(((large - small) / (9 * n))) instructions per record"
}

mode=$dialect
[[ $kind == redis ]] && mode=redis
per_record "ov-query-id --mode $mode ($kind)" "$build/tools/ov-query-id/ov-query-id" --mode "$mode"
per_record "records ceiling" "$build/bench/ov-bench-ceiling-records"
