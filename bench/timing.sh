# The timing helpers of the benchmarks, sourced by each: every timing of a
# command goes to a file under $out, one line a run, and the figures are
# medians of those lines and ratios of medians.

now() { date +%s.%N; }
# Runs a command line, appends its wall-clock seconds to the file $1.
timed() {
  file=$1
  shift
  start=$(now)
  sh -c "$*"
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }' >>"$out/$file"
}
median() { sort -g "$out/$1" | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
