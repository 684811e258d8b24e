#!/usr/bin/env bash
# Writes RESULTS/report.md from every benchmark's CSV file (bench_*.csv, as
# Google Benchmark writes them with --benchmark_out_format=csv) and from the
# utility's comparison (brevane.csv, from compare_brevane.sh). The goals and
# the peers' names in words come from bench/goals.txt; a benchmark no goal
# names is still listed with its figures, so a new one shows up unasked.
# Plots, when gnuplot is at hand, of every comparison whose cases are sizes
# or thread counts.
# Usage: bench/report.sh [RESULTS]   (default bench/results)
set -euo pipefail
results=${1:-bench/results}
goals=$(dirname "$0")/goals.txt
report="$results/report.md"
plots="$results/plots.txt"
rm -f "$results"/*.dat "$results"/*.svg "$plots"

{
  echo "# Benchmark report"
  echo
  echo "Written by \`./build.sh bench\` on $(date -u '+%Y-%m-%d %H:%M UTC') ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))."
  echo "Every peer ran in the same run as the layer it is compared with. A figure is items (or bytes)"
  echo "per second as the benchmark reports it: of wall time where its name ends in real_time, else of"
  echo "the CPU time of the thread that ran it. \"layer / peer\" is the layer's time per item over the"
  echo "peer's, so above 1 the layer is slower; the goal is the most that ratio may be. A goal with a"
  echo "unit instead is a most time per run, with no peer."
  echo
} >"$report"

csvs=()
for f in "$results"/bench_*.csv; do [ -f "$f" ] && csvs+=("$f"); done

# One awk program reads the goals, then every CSV; it writes the tables and
# the data files of the plots.
awk -F, -v results="$results" -v plots="$plots" '
function seconds(t, unit) {
  return unit == "ns" ? t / 1e9 : unit == "us" ? t / 1e6 : unit == "ms" ? t / 1e3 : t
}
function shown_time(s) {
  if (s >= 1) return sprintf("%.2f s", s)
  if (s >= 1e-3) return sprintf("%.2f ms", s * 1e3)
  if (s >= 1e-6) return sprintf("%.2f us", s * 1e6)
  return sprintf("%.1f ns", s * 1e9)
}
function shown_rate(i,   r) {
  r = rate[i]
  if (r == "") return shown_time(wall[i]) " per run"
  if (kind[i] == "bytes") {
    if (r >= 1e9) return sprintf("%.2f GB/s", r / 1e9)
    if (r >= 1e6) return sprintf("%.1f MB/s", r / 1e6)
    return sprintf("%.1f kB/s", r / 1e3)
  }
  if (r >= 1e6) return sprintf("%.2f M/s", r / 1e6)
  if (r >= 1e3) return sprintf("%.1f k/s", r / 1e3)
  return sprintf("%.1f /s", r)
}
function absolute(goal) {  # "20us" -> seconds; "" when the goal is a ratio
  if (goal ~ /^[0-9.]+ns$/) return goal / 1e9
  if (goal ~ /^[0-9.]+us$/) return goal / 1e6
  if (goal ~ /^[0-9.]+ms$/) return goal / 1e3
  if (goal ~ /^[0-9.]+s$/) return goal + 0
  return ""
}
# The number a case stands for, for a plot: threads:N, or the last plain number.
function xvalue(c,   n, part, i, x) {
  x = ""
  n = split(c, part, "/")
  for (i = 1; i <= n; ++i) {
    if (part[i] ~ /^[0-9]+$/) x = part[i]
    if (part[i] ~ /^threads:[0-9]+$/) { x = part[i]; sub(/threads:/, "", x) }
  }
  return x
}
function shown_case(c,   n, part, i, out) {  # the case without the run settings
  n = split(c, part, "/"); out = ""
  for (i = 1; i <= n; ++i)
    if (part[i] != "" && part[i] != "real_time" && part[i] !~ /^(iterations|min_time|repeats):/)
      out = out (out == "" ? "" : " ") part[i]
  return out == "" ? "-" : out
}
function close_table() {
  if (open_title == "") return
  print "" >> report
  if (cases == 0) print "No results in this run: the program was not built (a peer library missing) or did not run to its end." >> report
  else if (missed == 0) print "Goal met in every case." >> report
  else print "**Goal missed** in " missed " of " cases " cases:" missed_list "." >> report
  print "" >> report
  open_title = ""
}
FNR == 1 { file++; header = 0 }
# The goals: program|title|layer|peer|peer in words|goal
file == 1 {
  if ($0 ~ /^#/ || $0 !~ /\|/) next
  split($0, g, "|")
  ngoals++
  gprog[ngoals] = g[1]; gtitle[ngoals] = g[2]; glayer[ngoals] = g[3]
  gpeer[ngoals] = g[4]; gwords[ngoals] = g[5]; ggoal[ngoals] = g[6]
  next
}
# A CSV: the header names the columns.
/^name,/ {
  prog = FILENAME; sub(/.*\//, "", prog); sub(/\.csv$/, "", prog)
  seen[prog] = 1; progs[++nprogs] = prog
  delete col
  for (i = 1; i <= NF; ++i) col[$i] = i
  header = 1
  next
}
header && NF > 4 {
  if (col["error_occurred"] && $col["error_occurred"] == "true") next
  name = $col["name"]; gsub(/"/, "", name)
  n++
  rprog[n] = prog; rname[n] = name
  wall[n] = seconds($col["real_time"], $col["time_unit"])
  kind[n] = ""; rate[n] = ""
  if (col["items_per_second"] && $col["items_per_second"] != "") { rate[n] = $col["items_per_second"]; kind[n] = "items" }
  else if (col["bytes_per_second"] && $col["bytes_per_second"] != "") { rate[n] = $col["bytes_per_second"]; kind[n] = "bytes" }
  byname[prog SUBSEP name] = n
}
END {
  report = results "/report.md"
  print "## Comparisons" >> report
  print "" >> report
  for (k = 1; k <= ngoals; ++k) {
    p = gprog[k]
    if (gtitle[k] != open_title || p != open_prog) {
      close_table()
      open_title = gtitle[k]; open_prog = p; cases = 0; missed = 0; missed_list = ""
      print "### " gtitle[k] " (" p ")" >> report
      print "" >> report
      limit = absolute(ggoal[k])
      if (limit != "") {
        print "Peer: " gwords[k] ". Goal: at most " ggoal[k] " per run." >> report
        print "" >> report
        print "| case | layer | time per run | goal | goal met |" >> report
        print "|---|---|---|---|---|" >> report
      } else {
        print "Goal: the layer at most " ggoal[k] " times the time of each peer per item." >> report
        print "" >> report
        print "| case | layer | peer | peer'"'"'s figure | layer / peer | goal | goal met |" >> report
        print "|---|---|---|---|---|---|---|" >> report
      }
    }
    limit = absolute(ggoal[k])
    for (i = 1; i <= n; ++i) {
      if (rprog[i] != p || index(rname[i], glayer[k]) != 1) continue
      c = substr(rname[i], length(glayer[k]) + 1)
      used[i] = 1
      if (limit != "") {
        cases++
        met = wall[i] <= limit ? "yes" : "**no**"
        if (met != "yes") { missed++; missed_list = missed_list " " shown_case(c) }
        print "| " shown_case(c) " | " glayer[k] " | " shown_time(wall[i]) " | " ggoal[k] " | " met " |" >> report
        continue
      }
      j = byname[p SUBSEP gpeer[k] c]
      if (j == "") continue
      used[j] = 1
      cases++
      if (rate[i] != "" && rate[j] != "" && rate[i] > 0) ratio = rate[j] / rate[i]
      else ratio = wall[j] > 0 ? wall[i] / wall[j] : 0
      met = ratio <= ggoal[k] + 0 ? "yes" : "**no**"
      if (met != "yes") { missed++; missed_list = missed_list " " shown_case(c) " (" sprintf("%.2f", ratio) ")" }
      print "| " shown_case(c) " | " shown_rate(i) " | " gwords[k] " | " shown_rate(j) " | " sprintf("%.2f", ratio) " | " ggoal[k] " | " met " |" >> report
      # The plot of this comparison: one data file per side.
      x = xvalue(c)
      if (x != "" && rate[i] != "" && rate[j] != "") {
        id = p "_" k
        print x, rate[i] >> (results "/" id "_layer.dat")
        print x, rate[j] >> (results "/" id "_peer.dat")
        if (!(id in planned)) {
          planned[id] = 1
          unit = kind[i] == "bytes" ? "bytes" : "items"
          print id "|" gtitle[k] "|" glayer[k] "|" gwords[k] "|" unit "|" c >> plots
        }
      }
    }
    if (limit != "" && !cases_seen[k]) cases_seen[k] = 1
  }
  close_table()

  # Whatever no goal names, with its figures.
  print "## Other figures (no goal set)" >> report
  print "" >> report
  any = 0
  for (i = 1; i <= n; ++i) {
    if (used[i]) continue
    if (!any) { print "| program | benchmark | time per run (wall) | figure |" >> report; print "|---|---|---|---|" >> report; any = 1 }
    print "| " rprog[i] " | " rname[i] " | " shown_time(wall[i]) " | " shown_rate(i) " |" >> report
  }
  if (!any) print "None: every benchmark is in a comparison above." >> report
  print "" >> report
  # A program named in the goals that left no results at all.
  for (k = 1; k <= ngoals; ++k)
    if (!(gprog[k] in seen) && !(gprog[k] in told)) {
      told[gprog[k]] = 1
      print "- " gprog[k] ": no results file; it was not built or did not run." >> report
    }
  print "" >> report
}' "$goals" "${csvs[@]}"

if [ -f "$results/brevane.csv" ]; then
  {
    echo "### The utility as a whole process (compare_brevane.sh)"
    echo
    echo "Peer: lay_tree.c, a C program making only the system calls the job needs. Goal: brevane at"
    echo "most 1.5 times its wall time. Medians of runs taken in pairs; CPU time (user and system) is"
    echo "given too, as it hardly moves with the machine's load."
    echo
    echo "| layer | peer | layer wall | peer wall | wall ratio | layer CPU | peer CPU | CPU ratio | goal met (wall) |"
    echo "|---|---|---|---|---|---|---|---|---|"
    awk -F, '{
      wr = $4 > 0 ? $3 / $4 : 0; cr = $6 > 0 ? $5 / $6 : 0
      printf "| %s | %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f ms | %.2f | %s |\n", $1, $2, $3 / 1000, $4 / 1000, wr,
             $5 / 1000, $6 / 1000, cr, wr <= 1.5 ? "yes" : "**no**" }' "$results/brevane.csv"
    echo
  } >>"$report"
fi

# Plots: the rate against the case's number, on logarithmic axes for sizes
# (fitted to the data, no empty decade) and integer ticks for thread counts;
# the legend below the plot, clear of the lines.
if command -v gnuplot >/dev/null && [ -s "$plots" ]; then
  echo "## Plots" >>"$report"
  echo >>"$report"
  while IFS='|' read -r id title layer words unit sample; do
    if [[ $sample == *threads:* ]]; then
      xlabel="threads"; axes="set xtics 1; set format x '%.0f'; set offsets 0.3, 0.3, 0, 0"
    else
      xlabel="case (entries, blocks or size)"; axes="set logscale x; set offsets graph 0.05, graph 0.05, 0, 0"
    fi
    # One case alone makes no line worth drawing.
    [ "$(cut -d' ' -f1 "$results/${id}_layer.dat" | sort -u | wc -l)" -ge 2 ] || continue
    sort -n -o "$results/${id}_layer.dat" "$results/${id}_layer.dat"
    sort -n -o "$results/${id}_peer.dat" "$results/${id}_peer.dat"
    gnuplot <<GP
set terminal svg size 760,460 dynamic noenhanced
set output '$results/$id.svg'
set title "${title//\"/}"
set xlabel '$xlabel'
set ylabel '$unit per second'
set key outside below
set grid
set autoscale fix
set yrange [0:*]
$axes
plot '$results/${id}_layer.dat' using 1:2 with linespoints title "layer (${layer//\"/})", \
     '$results/${id}_peer.dat' using 1:2 with linespoints title "peer: ${words//\"/}"
GP
    echo "![$title: the layer beside $words]($id.svg)" >>"$report"
    echo >>"$report"
  done <"$plots"
fi
rm -f "$results"/*.dat "$plots"

cat >>"$report" <<'EOF2'
## Notes

- The goals are in bench/goals.txt, one line per comparison; a benchmark added to a bench_*.cpp
  file shows up under "Other figures" until a line there gives it a peer and a goal.
- Google Benchmark may print "Library was built as DEBUG. Timings may be affected." That is
  about Debian's build of libbenchmark itself (its own bookkeeping), not about our code, which
  the release preset builds with -O3; `./build.sh bench` drops the line.
- On a machine shared with other work the wall times of short processes mostly measure the wait
  for a core; the CPU times and the ratios taken in pairs are the steadier figures.
EOF2
echo "report: $report"
