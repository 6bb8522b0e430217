#!/usr/bin/env bash
# Robustness stage: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the record-loop tests (single-threaded and
# threaded) and the engine's thread tests under ThreadSanitizer, then a short libFuzzer run of every fuzz
# target from its seeds and saved regression inputs. Any sanitizer report,
# test failure or fuzzer finding fails the stage.
#
# Environment: SAN_BUILD_DIR, TSAN_BUILD_DIR, FUZZ_BUILD_DIR (build directories),
# FUZZ_SECONDS (per target, default 45), JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
san_build=${SAN_BUILD_DIR:-build-sanitize}
tsan_build=${TSAN_BUILD_DIR:-build-tsan}
fuzz_build=${FUZZ_BUILD_DIR:-build-fuzz}
fuzz_seconds=${FUZZ_SECONDS:-45}
fuzz_targets=(sql_digest redis_digest record_split record_loop threaded_loop cmdline config_file aws_settings
              mysql_slow_log pgsql_csvlog_log pgsql_jsonlog_log pgsql_stderr_log redis_monitor_log mssql_xe_log
              csv_log jsonl_log md5_lanes)

export AWS_EC2_METADATA_DISABLED=true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

stage() { printf '\n==== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

stage "sanitizer build"
cmake -S . -B "$san_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_BUILD_TESTS=ON -DOV_SANITIZE=ON \
  -DOV_BUILD_PYTHON=ON -DOV_WERROR=ON
cmake --build "$san_build" -j "$jobs"

stage "test suite under ASan and UBSan"
# Left out: the heavy cases (minutes under the sanitizers), and e2e.large and
# e2e.records.large, whose address-space limit leaves no room for
# AddressSanitizer's shadow memory (the sanitizer cannot start under it).
ctest --test-dir "$san_build" --output-on-failure -j "$jobs" -LE heavy -E '^e2e\.(records\.)?large$'

stage "ThreadSanitizer build of the record-loop and engine tests"
# Only the unit-test binaries and the threaded loop's replay: the threads
# meet in the record loop and in engines shared between threads, and
# nowhere else.
cmake -S . -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -Wno-error=mismatched-new-delete" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$tsan_build" -j "$jobs" --target ov_tool_test ov_engine_test threaded_loop_replay

stage "record-loop and engine tests under ThreadSanitizer"
"$tsan_build/tools/ov-query-id/ov_tool_test" --gtest_filter='RecordLoop*:ThreadedLoop*:ThreadedFiles*'
"$tsan_build/engine/ov_engine_test" --gtest_filter='Engine.*'
"$tsan_build/fuzz/threaded_loop_replay" fuzz/seeds/threaded_loop fuzz/regressions/threaded_loop

stage "fuzz build (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_BUILD_TESTS=OFF -DOV_BUILD_FUZZ=ON -DOV_WERROR=ON
cmake --build "$fuzz_build" -j "$jobs" --target "${fuzz_targets[@]/%/_fuzzer}"

failed=()
for target in "${fuzz_targets[@]}"; do
  stage "fuzzing $target for ${fuzz_seconds}s"
  corpus="$fuzz_build/corpus/$target"
  artifacts="$fuzz_build/artifacts/$target/"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  log="$fuzz_build/$target.log"
  # A target has saved regression inputs only once a finding was kept; git
  # keeps no empty folder, and libFuzzer refuses a folder that is missing.
  inputs=("fuzz/seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  if "$fuzz_build/fuzz/${target}_fuzzer" -max_total_time="$fuzz_seconds" -max_len=4096 \
       -timeout=120 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts" \
       "$corpus" "${inputs[@]}" </dev/null >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    tail -n 60 "$log"
    echo "finding in $target: inputs kept in $artifacts" >&2
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
stage "robustness stage passed"
