#!/usr/bin/env bash
# Build entry for a fresh Debian 12 machine (run as root, or with sudo at hand).
#   ./build.sh run [OPTION]... [BRAND]
#                           install what the utility's build needs, build it,
#                           run brevane with the options and BRAND (default
#                           Acme), show the tree it left
#   ./build.sh test         install, build and run every test: native,
#                           sanitizer and win64 (under wine64); build win32;
#                           run each fuzz harness briefly
#   ./build.sh bench        build the benchmarks (release) and run them
#   ./build.sh package      build the .debs (release) and check them: lintian,
#                           installed into a scratch root, run, and built upon
set -euo pipefail
cd "$(dirname "$0")"

# What the utility and the layer's libraries need to build: the layer's
# seam includes the headers of acl, nettle, CUPS, ALSA and X11 (the last
# three are loaded at run time only when present); acl gives getfacl for the
# tree that `run` shows.
UTILITY_PACKAGES=(cmake ninja-build g++ libacl1-dev acl nettle-dev libcups2-dev libasound2-dev libx11-dev libxtst-dev)
# The test matrix on top: GoogleTest, the sanitizers and the fuzzers (clang),
# both mingw compilers and wine64, and the peripherals' daemons.
PACKAGES=("${UTILITY_PACKAGES[@]}" clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 util-linux)
PACKAGES+=(cups-daemon cups-client xvfb)  # peripherals
PACKAGES+=(libexpat1-dev libpugixml-dev)  # XML: the parsers bench_xml compares with
PACKAGES+=(libbz2-dev libzstd-dev libdivsufsort-dev bzip2 zstd)  # file formats
JOBS=${JOBS:-$(nproc)}

deps() {  # the packages to have
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}

check() {  # preset
  build "$1"
  ctest --preset "$1" -j "$JOBS"
}

fuzz_smoke() {  # a short run of every harness: catches a decoder that breaks at once
  build fuzz
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    echo "fuzz: $(basename "$f")"
    "$f" -runs=50000 -max_total_time=20 >/dev/null 2>"build/fuzz/$(basename "$f").log" ||
      { tail -40 "build/fuzz/$(basename "$f").log"; return 1; }
  done
}

# The brand among brevane's arguments as it reads them (the first operand),
# or nothing.
brand_of() {
  local options=1 a
  for a in "$@"; do
    if [ $options = 1 ] && [ "$a" = -- ]; then options=0
    elif [ $options = 1 ] && [[ $a == -* ]]; then continue
    else printf '%s' "$a"; return; fi
  done
}

cmd=${1:-}
case "$cmd" in
  run)
    shift
    deps "${UTILITY_PACKAGES[@]}"
    cmake --preset dist >/dev/null
    cmake --build --preset dist -j "$JOBS" --target brevane  # only what runs
    args=("$@")
    for a in "$@"; do
      case "$a" in --help|--version) exec ./build/dist/brevane "$@" ;; esac
    done
    # No brand given: Acme, behind an end of options so that options stay options.
    if [ -z "$(brand_of "$@")" ]; then
      [[ " $* " == *" -- "* ]] && args+=(Acme) || args+=(-- Acme)
    fi
    brand=$(brand_of "${args[@]}")
    rc=0
    ./build/dist/brevane "${args[@]}" || rc=$?  # a failure still shows what it left
    echo "brevane exited with $rc"
    # Bad usage touched nothing: there is no tree to show.
    [ "$rc" -eq 2 ] && exit 2
    root="${ZRN_APPDATADIR:-/var/lib}/$brand"
    echo "Tree left at '$root':"
    find "$root" -maxdepth 2 -exec ls -ld {} + 2>/dev/null || echo "(nothing at '$root')"
    getfacl -p "$root" 2>/dev/null || true
    if [ -z "${ZRN_APPDATADIR:-}" ] && [ -d "$root" ]; then
      echo "This changed the machine; remove the tree with: rm -r '$root'"
    fi
    exit "$rc"
    ;;
  test)
    deps "${PACKAGES[@]}"
    tools/check-layers
    tools/check-log-levels-test  # traces only while logging is enabled
    check native
    check asan
    check win64
    build win32
    fuzz_smoke
    echo "All test builds passed."
    ;;
  bench)
    # spdlog: the log's peer; acl: setfacl for the utility's script peer;
    # gnuplot-nox: the report's plots
    deps "${PACKAGES[@]}" libspdlog-dev gnuplot-nox
    cmake --preset release >/dev/null
    targets=(brevane)
    for s in bench/bench_*.cpp; do targets+=("$(basename "$s" .cpp)"); done
    cmake --build --preset release -j "$JOBS" --target "${targets[@]}"
    results=bench/results
    mkdir -p "$results"
    rm -f "$results"/*.csv "$results"/*.svg "$results"/report.md
    for b in build/release/bench/bench_*; do
      [ -x "$b" ] || continue
      # The DEBUG warning is about Debian's build of libbenchmark, not ours.
      "$b" --benchmark_out="$results/$(basename "$b").csv" --benchmark_out_format=csv \
        2> >(grep -v "Library was built as DEBUG" >&2)
    done
    bench/compare_brevane.sh build/release/brevane 100 "$results/brevane.csv"
    bench/report.sh "$results"
    ;;
  package)
    # dpkg-shlibdeps gives the .deb its dependencies; lintian checks the
    # packages; pkg-config for the consumer check
    deps "${UTILITY_PACKAGES[@]}" dpkg-dev lintian pkgconf
    cmake --preset dist >/dev/null
    cmake --build --preset dist -j "$JOBS"  # the utility and every layer library
    rm -rf build/dist/package
    cpack --config build/dist/CPackConfig.cmake
    tests/package/package_test.sh build/dist/package/*.deb
    ;;
  *)
    echo "usage: $0 run [OPTION]... [BRAND] | test | bench | package" >&2
    exit 2
    ;;
esac
