#!/usr/bin/env bash
# Benchmarks: installs what they need, builds in Release with the benchmarks,
# runs the digest micro-benchmarks, the scaling table (--threads 1, 2 and all
# cores, and the GNU parallel recipe of docs/parallel.md: records/s and MB/s
# over the wall time, CPU time beside it) and the whole-process benchmarks of the tool
# beside its peers and the machine's ceiling. Not part of the test run.
#
#   scripts/bench.sh [run_bench.py options, e.g. --size-mb 100 --runs 5]
#   scripts/bench.sh --scaling-only   # the scaling table alone
#   scripts/bench.sh --threads-ratio [scripts/threads-ratio.py options]
#                                     # --threads 2 against 1 as ratios, in pairs
#
# Environment: BUILD_DIR (default build-bench), BENCH_WORK (inputs folder,
# default a temporary one), CORPUS (default ../shared/corpus beside the tree),
# MICRO_ARGS (extra Google Benchmark options).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh \
  build-essential cmake pkg-config libre2-dev libssl-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev python3 time \
  percona-toolkit libpg-query-dev parallel \
  python3-dev pybind11-dev python3-pybind11 python3-dask python3-distributed

build=${BUILD_DIR:-build-bench}
corpus=${CORPUS:-../shared/corpus}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON -DOV_BUILD_TESTS=OFF -DOV_BUILD_PYTHON=ON
cmake --build "$build" -j "$(nproc)"

if [ "${1:-}" = --threads-ratio ]; then
  shift
  exec python3 scripts/threads-ratio.py --build "$build" "$@"
fi

micro_env=()
[ -d "$corpus" ] && micro_env=(OV_BENCH_CORPUS="$(cd "$corpus" && pwd)")
case " $* " in
  *" --scaling-only "*) ;;
  *)
    echo "== digest micro-benchmarks (items/s are records/s)"
    env "${micro_env[@]}" "$build/bench/ov-bench-digest" \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_display_aggregates_only=true ${MICRO_ARGS:-}
    ;;
esac

echo "== whole process"
work_args=()
[ -n "${BENCH_WORK:-}" ] && work_args=(--work "$BENCH_WORK")
python3 bench/run_bench.py --build "$build" --corpus "$corpus" "${work_args[@]}" "$@"

echo "== Python module and Dask recipe"
if [ -d "$corpus" ]; then
  PYTHONPATH="$build/python" /usr/bin/python3 python/bench/bench_query_ids.py \
    --tool "$build/tools/ov-query-id/ov-query-id" --corpus "$corpus"
fi
