#!/usr/bin/env bash
# Build entry for a fresh Debian 12 machine (run as root, or with sudo at hand).
#   ./build.sh run [BRAND]  install what the build needs, build, run brevane
#                           with BRAND (default Acme), show the tree it left
#   ./build.sh test         install, build and run every test: native,
#                           sanitizer and win64 (under wine64); build win32;
#                           run each fuzz harness briefly
#   ./build.sh bench        build the benchmarks (release) and run them
#   ./build.sh fuzz [SECONDS]  run every fuzz harness SECONDS (default 60)
#                           from its seeds, keeping what it finds under
#                           build/fuzz/corpus
#   ./build.sh package      build the .deb (release) and check it: installed
#                           into a scratch root, run, and built upon
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev libacl1-dev acl
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 util-linux)
PACKAGES+=(cups-daemon cups-client libcups2-dev libasound2-dev xvfb libx11-dev libxtst-dev)  # peripherals
PACKAGES+=(libexpat1-dev libpugixml-dev)  # XML: the parsers bench_xml compares with
PACKAGES+=(nettle-dev)  # language, encryption, bits: the pass-phrase cipher's Linux body
PACKAGES+=(libbz2-dev libzstd-dev libdivsufsort-dev bzip2 zstd)  # file formats
JOBS=${JOBS:-$(nproc)}

deps() {  # extra packages may follow
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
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

# Each harness starts from its seeds in fuzz/corpus/<harness>/; what it finds
# goes to a corpus under build/, never into the tree.
fuzz_run() {  # work-folder seconds runs
  build fuzz
  local work=$1 seconds=$2 runs=$3
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    local name corpus
    name=$(basename "$f")
    corpus="$work/$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n "fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz: $name ($(ls "$corpus" | wc -l) inputs)"
    "$f" -runs="$runs" -max_total_time="$seconds" "$corpus" >/dev/null 2>"build/fuzz/$name.log" ||
      { tail -40 "build/fuzz/$name.log"; return 1; }
    grep -E "^#[0-9]+ *DONE" "build/fuzz/$name.log" | tail -1 || true
  done
}

fuzz_smoke() {  # a short run of every harness from its seeds: catches a decoder that breaks at once
  rm -rf build/fuzz/smoke-corpus
  fuzz_run build/fuzz/smoke-corpus 20 50000
}

cmd=${1:-}
case "$cmd" in
  run)
    deps
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$JOBS" --target brevane  # only what runs
    brand=${2:-Acme}
    rc=0
    ./build/release/brevane "$brand" || rc=$?  # a failure still shows what it left
    echo "brevane exited with $rc"
    root="${ZRN_APPDATADIR:-/var/lib}/$brand"
    echo "Tree left at $root:"
    find "$root" -maxdepth 2 -exec ls -ld {} + 2>/dev/null || echo "(nothing at $root)"
    getfacl -p "$root" 2>/dev/null || true
    exit "$rc"
    ;;
  test)
    deps
    tools/check-layers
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
    deps libspdlog-dev acl gnuplot-nox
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
    deps dpkg-dev pkgconf  # dpkg-shlibdeps gives the .deb its dependencies; pkg-config for the consumer check
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$JOBS" --target brevane  # the utility and every layer library
    rm -rf build/release/package
    cpack --config build/release/CPackConfig.cmake
    tests/package/package_test.sh build/release/package/*.deb
    ;;
  fuzz)
    # Every harness for longer (default 60 s each), its corpus kept under
    # build/fuzz/corpus between runs.
    deps
    fuzz_run build/fuzz/corpus "${2:-60}" -1
    ;;
  *)
    echo "usage: $0 run [BRAND] | test | bench | package | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
