#!/usr/bin/env bash
# Regenerates the golden output files of the end-to-end cases (the sample
# digests under tests/e2e/golden) from the tool built at the working tree,
# then shows how they changed. Review the diff: a change to a golden file is
# a change of stored query IDs.
#
#   scripts/update-golden.sh        (BUILD_DIR: build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target ov-query-id >/dev/null

export AWS_EC2_METADATA_DISABLED=true
python3 tests/e2e/update_golden.py --binary "$build/tools/ov-query-id/ov-query-id" --root "$PWD" \
  tests/e2e/cases/*.json
git status --short -- tests/e2e/golden
git --no-pager diff --stat -- tests/e2e/golden
git --no-pager diff -- tests/e2e/golden
