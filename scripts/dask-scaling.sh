#!/usr/bin/env bash
# Dask scaling: one local worker process against two, over a NUL-separated
# file made at run time from the corpus (100 MB unless --size-mb says
# otherwise), counting query IDs per block on the workers. Prints each
# run's wall and CPU time and the ratio of two workers to one. Not part of
# the test run; on a shared machine, read the load average it prints.
#
#   scripts/dask-scaling.sh [dask_scaling.py options: --size-mb 100 --pairs 5 --passes 2 --blocksize-mib 4]
#
# Environment: BUILD_DIR (default build; only the module is built there),
# CORPUS (default ../shared/corpus beside the tree).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh \
  build-essential cmake pkg-config libre2-dev libssl-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libpugixml-dev libgtest-dev libgmock-dev \
  python3-dev pybind11-dev python3-pybind11 python3-dask python3-distributed python3-numpy python3-pandas

build=${BUILD_DIR:-build}
corpus=${CORPUS:-../shared/corpus}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_PYTHON=ON
fi
cmake --build "$build" -j "$(nproc)" --target ov_query_id_core
PYTHONPATH="$build/python" exec /usr/bin/python3 python/bench/dask_scaling.py --corpus "$corpus" "$@"
