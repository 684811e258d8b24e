#!/usr/bin/env bash
# Checks the .deb that `./build.sh package` made: its dependencies, the
# installed utility (version and one lay-down into a scratch folder), and a
# program built on the installed layer through CMake and through pkg-config;
# then the same program with the layer taken in by add_subdirectory.
# Usage: tests/package/package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libacl1* ]] || fail "Depends lacks libacl1: $depends"

root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin/brevane
[ -f "$root/usr/share/man/man1/brevane.1" ] || fail "no man page"
"$bin" --version | grep -q '^brevane [0-9]' || fail "--version"
ZRN_APPDATADIR=$work/appdata "$bin" Acme || fail "the lay-down exited with $?"
[ -d "$work/appdata/Acme/common" ] || fail "no Acme/common after the lay-down"
[ "$(find "$work/appdata" | wc -l)" -eq 3 ] || fail "more than the tree was left: $(find "$work/appdata")"

consumer=$src/tests/package/consumer
cmake -S "$consumer" -B "$work/found" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/found" >/dev/null
"$work/found/consumer" | grep -q '^consumer: top/below$' || fail "the consumer built with find_package"

pc=$(dirname "$(find "$root" -name brevane.pc)")
# shellcheck disable=SC2046
g++ -o "$work/pkgconfig" "$consumer/main.cpp" $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs brevane)
"$work/pkgconfig" | grep -q '^consumer: top/below$' || fail "the consumer built with pkg-config"

cmake -S "$consumer" -B "$work/sub" -G Ninja -DBREVANE_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/sub" >/dev/null
"$work/sub/consumer" | grep -q '^consumer: top/below$' || fail "the consumer built with add_subdirectory"
echo "package test: $(basename "$deb") passed"
