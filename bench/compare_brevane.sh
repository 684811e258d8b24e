#!/usr/bin/env bash
# brevane as a whole process beside two peers laying the same tree with the
# same rights: lay_tree.c (the system calls alone: mkdir, chmod, acl_set_file)
# and a shell script (mkdir, chmod, setfacl). Each pair runs side by side,
# run i of one then run i of the other, into a fresh machine-wide folder.
# Usage: bench/compare_brevane.sh [build/release/brevane] [N] [CSV]
# With CSV, appends "layer,peer,wall_us,peer_wall_us,cpu_us,peer_cpu_us" lines.
set -euo pipefail
exe=$(realpath "${1:-build/release/brevane}")
n=${2:-200}
csv=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/lay_tree" "$here/lay_tree.c" -lacl
cc -O2 -o "$work/paired_time" "$here/paired_time.c"
cat >"$work/script.sh" <<'EOF'
#!/bin/bash
root="$1/Acme"
mkdir -p "$root" && chmod 0777 "$root" && setfacl -m d:u::rwx,d:g::rwx,d:o::rwx "$root"
mkdir -p "$root/common" "$root/brevane/common" "$root/brevane/brevane/log.x"
chmod 0777 "$root/common" && setfacl -m d:u::rwx,d:g::rwx,d:o::rwx "$root/common"
rm -rf "$root/brevane"
EOF
chmod +x "$work/script.sh"
mkdir "$work/runs"

compare() {  # peer label, peer command...
  local label=$1; shift
  local out
  out=$("$work/paired_time" "$n" "$work/runs" -- "$exe" Acme -- "$@")
  echo "brevane beside $label ($n runs each):"
  echo "$out" | sed 's/^/  /'
  if [ -n "$csv" ]; then
    echo "$out" | awk -v peer="$label" '
      NR == 1 { w = $3; c = $9 }
      NR == 2 { pw = $3; pc = $9 }
      END { printf "brevane,%s,%s,%s,%s,%s\n", peer, w, pw, c, pc }' >>"$csv"
  fi
}

compare "lay_tree (C)" "$work/lay_tree" {}
compare "shell script" "$work/script.sh" {}
