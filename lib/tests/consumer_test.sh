#!/usr/bin/env bash
# Installs the library from the build tree into a temporary prefix, then
# builds the consumer project against it with CMake (find_package) and with
# pkg-config, shared and static, and runs each program.
#   consumer_test.sh BUILD_DIR CONSUMER_SOURCE WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build/lib" --prefix "$prefix" >/dev/null

expected='74f34faaab403184 select * from t where id=?
invalid value "oracle" for flag -mode: value not allowed; choices: mssql, mysql, pgsql, redis'
check() {
  local got
  got=$("$@")
  if [ "$got" != "$expected" ]; then
    printf 'unexpected output from %s:\n%s\n' "$*" "$got" >&2
    exit 1
  fi
  echo "ok: $*"
}

# The installed tree alone: no path into the source or build tree.
cmake -S "$source" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check "$work/cmake-build/consumer"
check "$work/cmake-build/consumer_static"
readelf -d "$work/cmake-build/consumer" | grep -q 'NEEDED.*libovqueryid.so.1'
! readelf -d "$work/cmake-build/consumer_static" | grep -q 'libovqueryid'

pcdir=$(dirname "$(find "$prefix" -name ovqueryid.pc | head -n 1)")
export PKG_CONFIG_PATH=$pcdir
cc=${CC:-cc}
# shellcheck disable=SC2046
$cc -o "$work/pc-shared" "$source/main.c" $(pkg-config --cflags --libs ovqueryid) \
  -Wl,-rpath,"$(pkg-config --variable=libdir ovqueryid)"
check "$work/pc-shared"
# Static: the archive by name, its dependencies from the .pc file.
# shellcheck disable=SC2046
$cc -o "$work/pc-static" "$source/main.c" $(pkg-config --cflags ovqueryid) \
  "$(pkg-config --variable=libdir ovqueryid)/libovqueryid.a" \
  $(pkg-config --static --libs ovqueryid | sed 's/-lovqueryid//')
check "$work/pc-static"
