#!/usr/bin/env bash
# Python packaging stage: pip builds the module from python/ (CMake, the
# engine linked in statically) and installs it into a fresh virtual
# environment, where the installed module gives the tool's IDs and passes
# the module's tests; then pip wheel makes a wheel, which installs into a
# second fresh environment. Only the machine's build tools are used
# (--no-build-isolation, Debian's setuptools, wheel and pybind11): nothing is
# fetched. The environments see Debian's numpy and pandas
# (--system-site-packages).
#
# Usage: scripts/python-package-check.sh [BUILD_DIR]   (the tool of
# BUILD_DIR, default $BUILD_DIR or build, gives the IDs to compare with)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-${BUILD_DIR:-build}}
tool=$src/$build/tools/ov-query-id/ov-query-id
export AWS_EC2_METADATA_DISABLED=true PYTHONDONTWRITEBYTECODE=1
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-$(nproc)}
unset PYTHONPATH

stage() { printf '\n==== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
fail() { echo "python package check: $*" >&2; exit 1; }

[ -x "$tool" ] || fail "no tool at $tool: build $build first"
version=$(sed -n 's/^project(ov-query-id VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The installed module, run from outside the source tree: the package of the
# environment (not another on the path), the project's version, and the
# tool's IDs on every sample, as a list and as a numpy array.
check_installed() {
  (cd "$work" && "$1" - "$tool" "$src/samples" "$version" <<'PY'
import os
import subprocess
import sys

import numpy
import ov_query_id

tool, samples, version = sys.argv[1:]
if not ov_query_id.__file__.startswith(sys.prefix + os.sep):
    raise SystemExit("imported %s, not the environment's package" % ov_query_id.__file__)
if ov_query_id.__version__ != version:
    raise SystemExit("__version__ %s, project version %s" % (ov_query_id.__version__, version))
for mode in ["mssql", "mysql", "pgsql", "redis"]:
    with open(os.path.join(samples, "queries-%s.nul" % mode), "rb") as f:
        data = f.read()
    want = [int(line, 16) for line in subprocess.run(
        [tool, "--mode", mode, "--config-file="], input=data, stdout=subprocess.PIPE, check=True).stdout.split()]
    engine = ov_query_id.Engine(mode=mode)
    texts = [r for r in data.split(b"\0") if r]
    ids = engine.query_ids(texts, as_array=True)
    if ids.dtype != numpy.uint64 or ids.tolist() != want or engine.query_ids(texts) != want:
        raise SystemExit("%s: the installed module's IDs differ from the tool's" % mode)
    print("%s: %d IDs, the tool's" % (mode, len(want)))
print("ov_query_id %s from %s" % (ov_query_id.__version__, os.path.dirname(ov_query_id.__file__)))
PY
  )
}

stage "pip install into a fresh virtual environment"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
py=$work/venv/bin/python3
(cd python && "$py" -m pip install --no-build-isolation --no-deps --no-input .)
# (Output kept first: grep -q would stop reading, and pip fails on the broken pipe.)
shown=$("$py" -m pip show ov-query-id)
grep -qx "Version: $version" <<<"$shown" || fail "pip shows $(grep '^Version' <<<"$shown"), not $version"

stage "the installed module"
check_installed "$py"
# The module's own tests, against the installed package (its stubs too).
(cd "$work" && OV_PROJECT_VERSION=$version "$py" "$src/python/tests/test_module.py")
if grep -q ovqueryid <<<"$(ldd "$work"/venv/lib/python3*/site-packages/ov_query_id/_core*.so)"; then
  fail "the module loads the engine's shared library: it should be linked in statically"
fi

stage "pip wheel, installed into a second environment"
(cd python && "$py" -m pip wheel --no-build-isolation --no-deps --no-input -w "$work/dist" .)
wheel=$(find "$work/dist" -name "ov_query_id-$version-*.whl")
[ -n "$wheel" ] || fail "no ov_query_id-$version wheel in $(ls "$work/dist")"
listing=$("$py" -m zipfile -l "$wheel")
for f in ov_query_id/__init__.py ov_query_id/_core.pyi ov_query_id/py.typed 'ov_query_id/_core\.cpython.*\.so'; do
  grep -q "^$f " <<<"$listing" || fail "the wheel has no $f"
done
/usr/bin/python3 -m venv --system-site-packages "$work/venv2"
"$work/venv2/bin/python3" -m pip install --no-deps --no-input "$wheel"
check_installed "$work/venv2/bin/python3"
stage "python package check passed: $(basename "$wheel")"
