#!/usr/bin/env bash
# brevane as a whole process beside a shell script that lays the same tree
# with the same rights (mkdir, chmod, setfacl), each run N times into a fresh
# machine-wide folder. Usage: bench/compare_brevane.sh [build/release/brevane] [N]
set -euo pipefail
exe=${1:-build/release/brevane}
n=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

script() {  # the same job by hand
  root="$1/Acme"
  mkdir -p "$root" && chmod 0777 "$root" && setfacl -m d:u::rwx,d:g::rwx,d:o::rwx "$root"
  mkdir -p "$root/common" "$root/brevane/common" "$root/brevane/brevane/log.x"
  rm -rf "$root/brevane"
}

time_it() {  # label, command...
  local label=$1; shift
  local start end
  start=$(date +%s%N)
  for i in $(seq "$n"); do
    rm -rf "$work/appdata"; mkdir "$work/appdata"
    "$@" "$work/appdata"
  done
  end=$(date +%s%N)
  printf '%-10s %8.3f ms per run\n' "$label" "$(echo "($end - $start) / $n / 1000000" | bc -l)"
}

run_brevane() { ZRN_APPDATADIR="$1" "$exe" Acme; }
export -f script run_brevane
export exe

time_it brevane bash -c 'run_brevane "$0"'
time_it script bash -c 'script "$0"'
