#!/usr/bin/env bash
# Builds ov-query-id (Release) and runs it on the bundled samples, one block
# per mode, showing query ID, verb, digest and tags for every record.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh \
  build-essential cmake pkg-config libre2-dev libssl-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libpugixml-dev python3

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target ov-query-id
tool="$build/tools/ov-query-id/ov-query-id"

export AWS_EC2_METADATA_DISABLED=true
for mode in mysql pgsql mssql redis; do
  echo "== mode $mode: query ID, verb, digest, tags (samples/queries-$mode.nul)"
  "$tool" --mode "$mode" --show-verb --show-digest --show-tags < "samples/queries-$mode.nul"
  echo
done
