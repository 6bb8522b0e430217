#!/usr/bin/env bash
# Packaging stage: builds the Debian package from a configured build
# directory (cpack -G DEB), unpacks it with dpkg-deb -x into a temporary
# root, runs the packaged binary from there on the samples, renders the
# packaged man page, asks the packaged bash completion, and runs lintian.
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
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ov-query-id ov_manpage ov_completions ov_package_doc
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

stage "packaged man page"
page="$root/usr/share/man/man1/ov-query-id.1.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
MANWIDTH=80 MANPAGER=cat man -l "$page" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p'

stage "packaged completions"
tests/package/check_completions.sh bash "$root/usr/share/bash-completion/completions/ov-query-id"
tests/package/check_completions.sh zsh "$root/usr/share/zsh/vendor-completions/_ov-query-id"
tests/package/check_completions.sh fish "$root/usr/share/fish/vendor_completions.d/ov-query-id.fish"
echo "bash, zsh and fish completions answer"

stage "lintian"
# As root lintian warns that it should not run as root; the findings are
# the same.
findings=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${findings:-no findings}"
if grep -q '^E: ' <<<"$findings"; then
  fail "lintian reports errors"
fi
stage "package check passed: $deb"
cd "$src"
