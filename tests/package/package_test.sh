#!/usr/bin/env bash
# Checks the .debs that `./build.sh package` made: lintian finds nothing in
# either; their dependencies; the installed utility (version and one
# lay-down into a scratch folder); a program built on the installed layer
# through CMake and through pkg-config on a view of the machine that holds
# only the toolchain, the packages and what they depend on; and the same
# program with the layer taken in by add_subdirectory.
# Usage: tests/package/package_test.sh DEB...   (brevane and libbrevane-dev)
# Runs as root: the consumer's view is a mount namespace (unshare) with an
# overlay on /usr in which the other -dev packages are hidden.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

utility="" dev=""
for f in "$@"; do
  case "$(dpkg-deb -f "$f" Package)" in
    brevane) utility=$(realpath "$f") ;;
    libbrevane-dev) dev=$(realpath "$f") ;;
  esac
done
[ -n "$utility" ] && [ -n "$dev" ] || fail "give both brevane and libbrevane-dev"

# lintian, errors, warnings and all: nothing to say. Its warning about
# running as root is about lintian, not the packages.
for deb in "$utility" "$dev"; do
  said=$(lintian "$deb" 2>&1 | grep -v "running with root privileges is not recommended" || true)
  [ -z "$said" ] || fail "lintian on $(basename "$deb"):"$'\n'"$said"
done

depends=$(dpkg-deb -f "$utility" Depends)
[[ $depends == *libacl1* ]] || fail "brevane's Depends lacks libacl1: $depends"
depends=$(dpkg-deb -f "$dev" Depends)
for needed in libacl1-dev nettle-dev; do
  [[ $depends == *"$needed"* ]] || fail "libbrevane-dev's Depends lacks $needed: $depends"
done

root=$work/root
dpkg -x "$utility" "$root"
bin=$root/usr/bin/brevane
[ -f "$root/usr/share/man/man1/brevane.1.gz" ] || fail "no compressed man page"
"$bin" --version | grep -q '^brevane [0-9]' || fail "--version"
ZRN_APPDATADIR=$work/appdata "$bin" Acme || fail "the lay-down exited with $?"
[ -d "$work/appdata/Acme/common" ] || fail "no Acme/common after the lay-down"
[ "$(find "$work/appdata" | wc -l)" -eq 3 ] || fail "more than the tree was left: $(find "$work/appdata")"

# The packages installed on a machine that has only the toolchain and what
# libbrevane-dev depends on: every other installed -dev package is hidden
# behind an overlay whiteout, the packages' files are laid in its upper layer.
closure() {  # package names, with everything they depend on
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null |
    sed -n 's/^ *\(Pre\)\{0,1\}Depends: \([^<>]*\)$/\2/p; s/^\([a-z0-9][^ ]*\)$/\1/p' | sed 's/:.*//' | sort -u
}
wanted=$(depends_list=$(dpkg-deb -f "$dev" Depends | tr ',' '\n' | sed 's/^ *//;s/[ (].*//' | grep .)
         # shellcheck disable=SC2086
         closure g++ cmake ninja-build pkgconf $depends_list)
hide() {  # UPPER KEPT PACKAGE...: whiteouts in UPPER for what a build could find of
          # the PACKAGEs, but for the files of the KEPT packages
  local upper=$1 kept=$2 f
  shift 2
  # A whole folder under include or cmake when no wanted package has files
  # there, else the file itself; elsewhere only libraries and .pc files.
  dpkg-query -L "$@" 2>/dev/null | awk -v wanted_list=<(dpkg-query -L $kept 2>/dev/null) '
    BEGIN { while ((getline w < wanted_list) > 0) { sub(/^\/(lib|lib64|bin|sbin)\//, "/usr/&", w); sub(/^\/usr\/\//, "/usr/", w); keep[w] = 1; top[topof(w)] = 1 } }
    function topof(f,   m) {
      if (match(f, /^\/usr\/include\/[^\/]+\//)) return substr(f, 1, RLENGTH - 1)
      if (match(f, /\/cmake\/[^\/]+\//)) return substr(f, 1, RSTART + RLENGTH - 2)
      return ""
    }
    {
      f = $0; sub(/^\/(lib|lib64|bin|sbin)\//, "/usr/&", f); sub(/^\/usr\/\//, "/usr/", f)
      # Only where a native build looks, not in the cross compilers trees.
      if (f !~ /^\/usr\/(include|lib|share)\// || f ~ /mingw32/ || (f in keep)) next
      t = topof(f)
      if (t != "" && !(t in top)) { print "T " t; next }
      if (f ~ /^\/usr\/include\// || f ~ /\/cmake\// || f ~ /\.(so|a|pc)$/) print "F " f
    }' | sort -u | while read -r kind f; do
      # A shared folder stays (its files are hidden one by one); a folder
      # of the hidden packages alone goes whole.
      [ -L "$f" ] || { [ -e "$f" ] && { [ "$kind" = T ] || [ ! -d "$f" ]; }; } || continue
      printf '%s\0' "$upper${f#/usr}"
    done | xargs -0 -r sh -c 'for f; do mkdir -p "${f%/*}"; [ -e "$f" ] || mknod "$f" c 0 0; done' sh
}
in_view() {  # NAME COMMAND: runs COMMAND (bash) where /usr is the view
  mkdir -p "$work/$1/work"
  unshare -m bash -euo pipefail -c "mount --make-rprivate /
    mount -t overlay overlay -o lowerdir=/usr,upperdir=$work/$1/upper,workdir=$work/$1/work /usr
    $2"
}
mapfile -t dev_packages < <(dpkg-query -W -f='${Package}\n' | grep -e '-dev$' | sort -u)
mapfile -t hidden < <(comm -23 <(printf '%s\n' "${dev_packages[@]}") <(echo "$wanted"))
mkdir -p "$work/debs" "$work/clean/upper"
dpkg -x "$utility" "$work/debs"
dpkg -x "$dev" "$work/debs"
cp -a "$work/debs/usr/." "$work/clean/upper/"
hide "$work/clean/upper" "$wanted" "${hidden[@]}"
consumer=$src/tests/package/consumer
in_view clean "
  [ ! -e /usr/include/gtest/gtest.h ] || { echo 'GoogleTest is still in view' >&2; exit 1; }
  cmake -S '$consumer' -B '$work/found' -G Ninja >/dev/null
  cmake --build '$work/found' >/dev/null
  '$work/found/consumer' | grep -q '^consumer: top/below\$' || { echo 'the consumer built with find_package' >&2; exit 1; }
  g++ -std=c++17 -o '$work/pkgconfig' '$consumer/main.cpp' \$(pkg-config --cflags --libs brevane)
  '$work/pkgconfig' | grep -q '^consumer: top/below\$' || { echo 'the consumer built with pkg-config' >&2; exit 1; }
  brevane --version >/dev/null" || fail "the consumer on a machine with only the packages installed"

# The view must be able to fail: with the -dev packages the link line needs
# hidden too, find_package has to refuse and name what is missing.
mkdir -p "$work/bare"
cp -a "$work/clean/upper" "$work/bare/upper"
hide "$work/bare/upper" "" libacl1-dev nettle-dev
if in_view bare "cmake -S '$consumer' -B '$work/bare-build' -G Ninja >'$work/bare.log' 2>&1"; then
  fail "find_package(brevane) passed without libacl1-dev and nettle-dev"
fi
grep -q "nettle-dev" "$work/bare.log" || fail "find_package without the -dev packages: $(cat "$work/bare.log")"

# Taken in by add_subdirectory, the layer builds its libraries alone.
cmake -S "$consumer" -B "$work/sub" -G Ninja -DBREVANE_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/sub" >/dev/null
"$work/sub/consumer" | grep -q '^consumer: top/below$' || fail "the consumer built with add_subdirectory"
built=$(cd "$work/sub/brevane" && find . -type f \( -name brevane -o -name 'liboslinkcheck*' \))
[ -z "$built" ] || fail "add_subdirectory built more than the libraries: $built"
echo "package test: $(basename "$utility") and $(basename "$dev") passed"
