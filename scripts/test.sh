#!/usr/bin/env bash
# Builds everything with tests (Release) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh \
  build-essential cmake pkg-config libre2-dev libssl-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev python3 clang libclang-rt-dev \
  python3-botocore awscli openssl parallel \
  python3-dev pybind11-dev python3-pybind11 python3-dask python3-distributed python3-numpy python3-pandas \
  python3-pip python3-setuptools python3-wheel python3-venv \
  dpkg-dev file lintian man-db groff-base bash-completion zsh fish

export AWS_EC2_METADATA_DISABLED=true
jobs=$(nproc)

# Stage 1: Release build, unit and end-to-end tests.
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=ON -DOV_BUILD_PYTHON=ON -DOV_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Stage 2: the Debian packages (the tool's and the library's), unpacked and
# run from a temporary root.
scripts/package-check.sh "$build"

# Stage 3: the Python package: pip install into a fresh virtual environment,
# pip wheel.
scripts/python-package-check.sh "$build"

# Stage 4: sanitizer build with the whole suite, short fuzz runs of every target.
scripts/ci-robust.sh
