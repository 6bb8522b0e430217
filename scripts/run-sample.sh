#!/usr/bin/env bash
# Builds ov-query-id and ov-query-records (Release) and runs them on the
# bundled samples: one block per mode, showing query ID, verb, digest and
# tags for every record, then the sample slow log converted to records and
# digested, with its time, user, database and duration.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh \
  build-essential cmake pkg-config libre2-dev libssl-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libpugixml-dev python3

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target ov-query-id ov-query-records
tool="$build/tools/ov-query-id/ov-query-id"
records="$build/tools/ov-query-records/ov-query-records"

export AWS_EC2_METADATA_DISABLED=true
for mode in mysql pgsql mssql redis; do
  echo "== mode $mode: query ID, verb, digest, tags (samples/queries-$mode.nul)"
  "$tool" --mode "$mode" --show-verb --show-digest --show-tags < "samples/queries-$mode.nul"
  echo
done

echo "== a log: samples/slow-mysql.log through ov-query-records, then ov-query-id (time, user, database, duration in us, ID, digest)"
"$records" mysql-slow samples/slow-mysql.log | "$tool" --mode mysql --extra-fields 4 --show-digest
