#!/usr/bin/env bash
# Packaging stage: builds the Debian package from a configured build
# directory (cpack -G DEB), unpacks it with dpkg-deb -x into a temporary
# root, runs the packaged binaries from there on the samples and the log
# fixtures, renders the packaged man pages, asks the packaged completions,
# and runs lintian.
# Then the library's packages (libovqueryid1, libovqueryid-dev): unpacked,
# a C program is built against them with pkg-config (shared and static) and
# with CMake's find_package, and run; lintian again.
# Lintian errors fail the stage; its other findings are printed.
#
# Usage: scripts/package-check.sh [BUILD_DIR]   (default $BUILD_DIR or build)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-${BUILD_DIR:-build}}
export AWS_EC2_METADATA_DISABLED=true

stage() { printf '\n==== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
fail() { echo "package check: $*" >&2; exit 1; }

stage "Debian package"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ov-query-id ov_manpage ov_completions ov_package_doc \
  ov-query-records ov_records_manpage ov_records_completions
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/ov-query-id_${version}_${arch}.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB)
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for f in usr/bin/ov-query-id \
         usr/share/man/man1/ov-query-id.1.gz \
         usr/share/bash-completion/completions/ov-query-id \
         usr/share/zsh/vendor-completions/_ov-query-id \
         usr/share/fish/vendor_completions.d/ov-query-id.fish \
         usr/bin/ov-query-records \
         usr/share/man/man1/ov-query-records.1.gz \
         usr/share/bash-completion/completions/ov-query-records \
         usr/share/zsh/vendor-completions/_ov-query-records \
         usr/share/fish/vendor_completions.d/ov-query-records.fish \
         usr/share/doc/ov-query-id/copyright \
         usr/share/doc/ov-query-id/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done

stage "packaged binary"
tool="$root/usr/bin/ov-query-id"
built="$build/tools/ov-query-id/ov-query-id"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$("$tool" --version)" = "ov-query-id version $version" ] || fail "the binary's version line is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libre2 libssl; do
  grep -q "$lib" <<<"$depends" || fail "Depends ($depends) does not name $lib"
done
cmp <("$tool" --license) <(cat LICENSE) || fail "--license differs from LICENSE"
# The stripped, packaged binary gives the built binary's output, byte for byte,
# on every sample; the samples go in as FILE arguments and on standard input.
for mode in mysql pgsql mssql redis; do
  sample="samples/queries-$mode.nul"
  opts=(--mode "$mode" --show-verb --show-digest --show-tags)
  cmp <("$tool" "${opts[@]}" "$sample") <("$built" "${opts[@]}" < "$sample") ||
    fail "packaged binary differs on $sample"
  echo "$mode: $("$tool" "${opts[@]}" - < "$sample" | wc -l) lines, same as the built binary"
done
cmp <("$tool" --mode redis --show-verb --show-digest --show-tags samples/queries-redis.nul) \
    tests/e2e/golden/sample-redis.txt || fail "redis sample differs from its golden output"

# The packaged converter gives the built converter's records on every log
# fixture, and with the filter the IDs of the README's slow log.
records="$root/usr/bin/ov-query-records"
built_records="$build/tools/ov-query-records/ov-query-records"
[ "$("$records" --version)" = "ov-query-records version $version" ] || fail "the converter's version line is not $version"
cmp <("$records" --license) <(cat LICENSE) || fail "the converter's --license differs from LICENSE"
for fixture in mysql-slow:mysql-slow.log pgsql-csvlog:pgsql-csvlog.csv pgsql-jsonlog:pgsql-jsonlog.json \
               pgsql-stderr:pgsql-stderr.log redis-monitor:redis-monitor.log mssql-xe:mssql-xe.xml \
               csv:queries.csv jsonl:queries.jsonl; do
  format=${fixture%%:*}
  log=logs/fixtures/${fixture#*:}
  cmp <("$records" "$format" "$log" 2>&1) <("$built_records" "$format" "$log" 2>&1) ||
    fail "packaged converter differs on $log"
done
cmp <("$records" mysql-slow samples/slow-mysql.log | "$tool" --mode mysql --extra-fields 4) \
    <("$built_records" mysql-slow samples/slow-mysql.log | "$built" --mode mysql --extra-fields 4) ||
  fail "packaged converter and filter differ on samples/slow-mysql.log"
echo "converter: $("$records" mysql-slow samples/slow-mysql.log | tr -cd '\0' | wc -c) records of the sample slow log, same as the built one"

stage "packaged man pages"
for name in ov-query-id ov-query-records; do
  page="$root/usr/share/man/man1/$name.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$name man page warnings: $warnings"
  MANWIDTH=80 MANPAGER=cat man -l "$page" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p'
done

stage "packaged completions"
tests/package/check_completions.sh bash "$root/usr/share/bash-completion/completions/ov-query-id"
tests/package/check_completions.sh zsh "$root/usr/share/zsh/vendor-completions/_ov-query-id"
tests/package/check_completions.sh fish "$root/usr/share/fish/vendor_completions.d/ov-query-id.fish"
tests/package/check_records_completions.sh bash "$root/usr/share/bash-completion/completions/ov-query-records"
tests/package/check_records_completions.sh zsh "$root/usr/share/zsh/vendor-completions/_ov-query-records"
tests/package/check_records_completions.sh fish "$root/usr/share/fish/vendor_completions.d/ov-query-records.fish"
echo "bash, zsh and fish completions of both programs answer"

stage "lintian"
# As root lintian warns that it should not run as root; the findings are
# the same.
findings=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${findings:-no findings}"
if grep -q '^E: ' <<<"$findings"; then
  fail "lintian reports errors"
fi

stage "library packages"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ovqueryid ovqueryid_static
runtime_deb="$build/libovqueryid1_${version}_${arch}.deb"
dev_deb="$build/libovqueryid-dev_${version}_${arch}.deb"
rm -f "$runtime_deb" "$dev_deb"
(cd "$build" && cpack -G DEB --config CPackLibraryConfig.cmake)
for d in "$runtime_deb" "$dev_deb"; do
  [ -f "$d" ] || fail "cpack made no $d"
  dpkg-deb --info "$d"
  dpkg-deb --contents "$d"
done
[ "$(dpkg-deb --field "$runtime_deb" Version)" = "$version" ] || fail "library package version is not $version"
libroot=$(mktemp -d)
runroot=$(mktemp -d)
trap 'rm -rf "$root" "$libroot" "$runroot"' EXIT
dpkg-deb -x "$runtime_deb" "$runroot"
dpkg-deb -x "$runtime_deb" "$libroot"
dpkg-deb -x "$dev_deb" "$libroot"
dpkg-deb --control "$runtime_deb" "$runroot/DEBIAN"
libdir=$(dirname "$(find "$runroot" -name 'libovqueryid.so.1' | head -n 1)")
rel_libdir=${libdir#"$runroot"/}
[ "$rel_libdir" = "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] ||
  fail "libovqueryid1 puts the library in /$rel_libdir, not in the multiarch folder"
[ -L "$libdir/libovqueryid.so.1" ] || fail "libovqueryid1 has no libovqueryid.so.1"
[ -f "$libdir/libovqueryid.so.$version" ] || fail "libovqueryid1 has no libovqueryid.so.$version"
[ -z "$(find "$runroot" -name '*.h' -o -name '*.a' -o -name '*.pc' -o -name libovqueryid.so)" ] ||
  fail "libovqueryid1 holds development files"
grep -qx "libovqueryid 1 libovqueryid1 (>= $version)" "$runroot/DEBIAN/shlibs" ||
  fail "libovqueryid1's shlibs file: $(cat "$runroot/DEBIAN/shlibs")"
grep -qx "activate-noawait ldconfig" "$runroot/DEBIAN/triggers" || fail "libovqueryid1 has no ldconfig trigger"
# The trigger runs ldconfig; no maintainer script runs it again.
[ ! -e "$runroot/DEBIAN/postinst" ] && [ ! -e "$runroot/DEBIAN/postrm" ] ||
  fail "libovqueryid1 has maintainer scripts: $(cat "$runroot"/DEBIAN/post* 2>/dev/null)"
grep -q "libovqueryid1 (= $version)" <<<"$(dpkg-deb --field "$dev_deb" Depends)" ||
  fail "libovqueryid-dev does not depend on libovqueryid1 (= $version)"
for f in usr/include/ovqueryid.h usr/include/ovqueryid_version.h \
         "$rel_libdir/libovqueryid.a" "$rel_libdir/libovqueryid.so" \
         "$rel_libdir/pkgconfig/ovqueryid.pc" "$rel_libdir/cmake/ovqueryid/ovqueryidConfig.cmake" \
         usr/share/doc/libovqueryid1/copyright usr/share/doc/libovqueryid-dev/copyright; do
  [ -e "$libroot/$f" ] || fail "the library packages have no /$f"
done
grep -q "OVQID_VERSION_STRING \"$version\"" "$libroot/usr/include/ovqueryid_version.h" ||
  fail "the packaged ovqueryid_version.h does not say $version"

stage "a C program built against the unpacked library packages"
consumer=lib/tests/consumer
expected='74f34faaab403184 select * from t where id=?
invalid value "oracle" for flag -mode: value not allowed; choices: mssql, mysql, pgsql, redis'
check_consumer() {
  local got
  got=$("$@") || fail "$* failed"
  [ "$got" = "$expected" ] || fail "unexpected output from $*: $got"
  echo "ok: $*"
}
export PKG_CONFIG_PATH="$libroot/$rel_libdir/pkgconfig"
[ "$(pkg-config --modversion ovqueryid)" = "$version" ] || fail "pkg-config reports $(pkg-config --modversion ovqueryid)"
# shellcheck disable=SC2046
cc -o "$libroot/consumer-shared" "$consumer/main.c" $(pkg-config --cflags --libs ovqueryid)
grep -q 'NEEDED.*libovqueryid.so.1' <<<"$(readelf -d "$libroot/consumer-shared")" ||
  fail "the program does not load libovqueryid.so.1"
# Run against the runtime package alone: what a user of the program installs.
LD_LIBRARY_PATH="$libdir" check_consumer "$libroot/consumer-shared"
# shellcheck disable=SC2046
cc -o "$libroot/consumer-static" "$consumer/main.c" $(pkg-config --cflags ovqueryid) \
  "$(pkg-config --variable=libdir ovqueryid)/libovqueryid.a" $(pkg-config --static --libs ovqueryid | sed 's/-lovqueryid//')
check_consumer "$libroot/consumer-static"
cmake -S "$consumer" -B "$libroot/cmake-build" -DCMAKE_PREFIX_PATH="$libroot/usr" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$libroot/cmake-build" >/dev/null
LD_LIBRARY_PATH="$libdir" check_consumer "$libroot/cmake-build/consumer"
check_consumer "$libroot/cmake-build/consumer_static"

stage "lintian of the library packages"
findings=$(lintian --tag-display-limit 0 --display-info "$runtime_deb" "$dev_deb" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${findings:-no findings}"
if grep -q '^[EW]: ' <<<"$findings"; then
  fail "lintian reports errors or warnings on the library packages"
fi
stage "package check passed: $deb $runtime_deb $dev_deb"
cd "$src"
