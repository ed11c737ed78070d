#!/bin/sh
# Builds the libFuzzer programs with clang (ASan and UBSan on, in build-fuzz)
# and runs each given target for SECONDS, two at a time, at low priority:
#
#   fuzz/run.sh SECONDS [TARGET...]      targets: header decode driver roundtrip
#                                           discovery names
#
# Each target keeps a growing corpus in build-fuzz/corpus/<target> and reads
# the seeds (build-fuzz/fuzz/seeds/<target>) and fuzz/regressions/<target>.
# Findings land in build-fuzz/artifacts/<target>/; the log of a run, with
# its execs, exec/s and coverage, in build-fuzz/logs/<target>.log. A finding
# belongs in fuzz/regressions/<target>/ once it is fixed.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2; exit 2; }
seconds=$1
shift
targets=${*:-header decode driver roundtrip discovery names}
build=build-fuzz
cxx=${CXX_FUZZ:-clang++-14}

cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DSFX_SANITIZE=ON -DSFX_LIBFUZZER=ON \
  -DSFX_TESTS=OFF >/dev/null
build_targets=sfx_fuzz_seeds
for t in $targets; do build_targets="$build_targets fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build $build -j2 --target $build_targets

# The decoder inputs are capped at 1 MiB of output by the target itself; the
# rest get inputs of up to 64 KiB.
run_one() {
  t=$1
  status=0
  mkdir -p $build/corpus/$t $build/artifacts/$t $build/logs
  { echo "commit $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD 2>/dev/null || echo ' with local changes'), started $(date -u '+%F %T') UTC"; } \
    >$build/logs/$t.log
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 10 $build/fuzz/fuzz_$t -max_total_time="$seconds" \
    -max_len=65536 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=$build/artifacts/$t/ \
    $build/corpus/$t $build/fuzz/seeds/$t fuzz/regressions/$t \
    >>$build/logs/$t.log 2>&1 || status=$?
  echo "$t: exit $status; $(grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' \
    $build/logs/$t.log | tr '\n' ' ')$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' $build/logs/$t.log | tail -n 1)"
  return $status
}

failed=0
set -- $targets
while [ $# -gt 0 ]; do
  first=$1
  shift
  if [ $# -gt 0 ]; then
    second=$1
    shift
    run_one "$first" & a=$!
    run_one "$second" & b=$!
    wait $a || failed=1
    wait $b || failed=1
  else
    run_one "$first" || failed=1
  fi
done
exit $failed
