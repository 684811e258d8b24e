#!/usr/bin/env bash
# Writes RESULTS/report.md from the benchmarks' CSV files (bench_*.csv, as
# Google Benchmark writes them with --benchmark_out_format=csv) and from the
# utility's comparison (brevane.csv, from compare_brevane.sh), with plots of
# the figures that grow with size or threads when gnuplot is at hand.
# Usage: bench/report.sh [RESULTS]   (default bench/results)
set -euo pipefail
results=${1:-bench/results}
report="$results/report.md"

# Every row of every benchmark as "name|real_time|time_unit|items_per_second".
rows() {
  for f in "$results"/bench_*.csv; do
    [ -f "$f" ] || continue
    awk -F, '
      /^name,/ { for (i = 1; i <= NF; ++i) col[$i] = i; header = 1; next }
      header && NF > 4 {
        name = $col["name"]; gsub(/"/, "", name)
        if ($col["error_occurred"] == "true") next
        printf "%s|%s|%s|%s\n", name, $col["real_time"], $col["time_unit"], $col["items_per_second"]
      }' "$f"
  done
}
all=$(rows)

# Items per second of the first row whose name starts with $1 and holds $2.
ips() {
  echo "$all" | awk -F'|' -v base="$1" -v part="$2" '
    index($1, base) == 1 && index($1, part) { print $4; exit }'
}

ratio_cell() {  # layer items/s, peer items/s: the layer's wall time over the peer's
  awk -v l="$1" -v p="$2" 'BEGIN { if (l > 0 && p > 0) printf "%.2f", p / l; else printf "n/a" }'
}

rate() {  # items/s, readable
  awk -v r="$1" 'BEGIN {
    if (r == "") { printf "n/a"; exit }
    if (r >= 1e6) printf "%.2f M/s", r / 1e6; else if (r >= 1e3) printf "%.1f k/s", r / 1e3; else printf "%.0f /s", r }'
}

# table TITLE GOAL LAYER "PEER..." "CASES..." CASE_LABEL
# A case is the part of a benchmark's name after the base ("/1000/", "threads:2").
table() {
  local title=$1 goal=$2 layer=$3 peers=$4 cases=$5 label=$6
  {
    echo "### $title"
    echo
    echo "Goal: the layer at most $goal the wall time of its peer."
    echo
    echo "| $label | layer ($layer) | peer | peer's rate | layer / peer (wall time) | goal met |"
    echo "|---|---|---|---|---|---|"
    for c in $cases; do
      local l
      l=$(ips "$layer" "$c")
      for p in $peers; do
        local r
        r=$(ips "$p" "$c")
        local x
        x=$(ratio_cell "$l" "$r")
        local met
        met=$(awk -v x="$x" -v g="${goal%x}" 'BEGIN { if (x == "n/a") print "n/a"; else print (x <= g ? "yes" : "no") }')
        echo "| ${c//[\/:]/ } | $(rate "$l") | ${p%/} | $(rate "$r") | $x | $met |"
      done
    done
    echo
  } >>"$report"
}

{
  echo "# Benchmark report"
  echo
  echo "Written by \`./build.sh bench\` on $(date -u '+%Y-%m-%d %H:%M UTC') ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))."
  echo "Every peer ran in the same run as the layer it is compared with; ratios are of wall time"
  echo "(a rate is items per second of wall time), so a ratio above 1 means the layer is slower."
  echo "Libraries and tools compared: the system's \`rm\`, \`find\`, spdlog's file sink when"
  echo "installed, malloc, and for the utility a C program making only the needed system calls."
  echo
} >"$report"

table "Recursive deletion (folders of 1,000 files)" 1.5x BM_OsFileDeleteTree "BM_RmRfTree" "/1000/ /10000/ /100000/" entries
table "Directory search (one folder)" 1.5x BM_OsFileFindAll "BM_FindAll/ BM_FindAllLs" "/1000/ /10000/ /100000/" entries
table "Log lines, flushed to the file every line" 1.5x BM_LogPrintf "BM_RawOpenAppendClose BM_SpdlogFileSinkFlushEveryLine" "threads:1 threads:2 threads:4" threads
table "Tracked allocation and release" 2x "BM_OsMemAllocFree/malloc" "BM_MallocFree" "/10/ /500/ /1000/" "blocks held"

if [ -f "$results/brevane.csv" ]; then
  {
    echo "### The utility as a whole process"
    echo
    echo "Goal: brevane at most 1.5x the wall time of lay_tree.c. Medians of runs taken in pairs;"
    echo "CPU time (user and system) is given too, as it hardly moves with the machine's load."
    echo
    echo "| layer | peer | layer wall | peer wall | wall ratio | layer CPU | peer CPU | CPU ratio | goal met (wall) |"
    echo "|---|---|---|---|---|---|---|---|---|"
    awk -F, '{
      wr = $4 > 0 ? $3 / $4 : 0; cr = $6 > 0 ? $5 / $6 : 0
      printf "| %s | %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f ms | %.2f | %s |\n", $1, $2, $3 / 1000, $4 / 1000, wr,
             $5 / 1000, $6 / 1000, cr, wr <= 1.5 ? "yes" : "no" }' "$results/brevane.csv"
    echo
  } >>"$report"
fi

# Plots: time against entries for deletion and search, rate against threads for the log.
if command -v gnuplot >/dev/null; then
  series() {  # base, output data file: "x seconds-or-rate" per case
    echo "$all" | awk -F'|' -v base="$1" '
      index($1, base) == 1 {
        n = split($1, part, "/"); x = ""
        for (i = 2; i <= n; ++i) {
          if (part[i] ~ /^[0-9]+$/) x = part[i]
          if (part[i] ~ /^threads:/) { x = part[i]; sub(/threads:/, "", x) }
        }
        if (x != "" && $4 != "") print x, $4
      }' >"$2"
  }
  plot() {  # output, title, xlabel, ylabel, logscale, "base..."
    local out=$1 title=$2 xlabel=$3 ylabel=$4 logscale=$5
    shift 5
    local cmd="" b
    for b in "$@"; do
      series "$b" "$results/${b//\//_}.dat"
      [ -s "$results/${b//\//_}.dat" ] || continue
      cmd+="${cmd:+, }'$results/${b//\//_}.dat' using 1:2 with linespoints title '${b%/}'"
    done
    gnuplot <<EOF
set terminal svg size 720,420 dynamic noenhanced
set output '$results/$out'
set title '$title'
set xlabel '$xlabel'
set ylabel '$ylabel'
set key left top
set grid
$logscale
plot $cmd
EOF
    echo "![$title]($out)" >>"$report"
    echo >>"$report"
  }
  echo "## Plots" >>"$report"
  echo >>"$report"
  plot delete.svg "Recursive deletion" "entries" "entries per second (wall time)" "set logscale xy" \
    BM_OsFileDeleteTree BM_RmRfTree
  plot search.svg "Directory search" "entries" "entries per second (wall time)" "set logscale xy" \
    BM_OsFileFindAll BM_FindAll/ BM_FindAllLs
  plot log.svg "Log lines" "threads" "lines per second (wall time)" "set logscale y" \
    BM_LogPrintf BM_RawOpenAppendClose BM_SpdlogFileSinkFlushEveryLine
  rm -f "$results"/*.dat
fi

cat >>"$report" <<'EOF'
## Notes

- Google Benchmark may print "Library was built as DEBUG. Timings may be affected." That is
  about Debian's build of libbenchmark itself (its own bookkeeping), not about our code, which
  the release preset builds with -O3; `./build.sh bench` drops the line.
- On a machine shared with other work the wall times of short processes mostly measure the wait
  for a core; the CPU times and the ratios taken in pairs are the steadier figures.
EOF
echo "report: $report"
