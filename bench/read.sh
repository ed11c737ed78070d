#!/bin/sh
# Two measures side by side, by wall-clock time, medians of RUNS rounds
# (default 7) in each of which every command runs once in turn:
#
# - reading: `sfxtool test` of all.dat packed at the default level as one
#   member, beside `gzip -t` of all.dat gzipped -6;
# - runs: `sfxtool make --level best` of 128 MiB of one byte and of a
#   10-byte pattern repeated to 128 MiB, beside the same of all.dat, in
#   seconds per MB of input.
#
#   bench/read.sh [RUNS]
#
# SFXTOOL names another sfxtool to measure (by default the one this script
# builds in build-bench). The inputs go to corpus/ (made once); every output
# goes to a temporary directory.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
corpus="$root/corpus"
if [ ! -f "$corpus/all.dat" ]; then
  "$root/../shared/bench/make_corpus.sh" "$corpus"
fi
if [ -z "${SFXTOOL:-}" ]; then
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BENCH=ON \
    -DSFX_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target sfxtool >/dev/null
  SFXTOOL="$build/sfxtool"
fi

size=$((128 << 20))
if [ ! -f "$corpus/run.dat" ]; then
  head -c "$size" /dev/zero | tr '\0' 'a' >"$corpus/run.dat.new"
  mv "$corpus/run.dat.new" "$corpus/run.dat"
fi
if [ ! -f "$corpus/pattern.dat" ]; then
  awk 'BEGIN { s = "0123456789"; for (i = 0; i < 16; i++) s = s s;
               for (i = 0; i < 205; i++) printf "%s", s }' |
    head -c "$size" >"$corpus/pattern.dat.new"
  mv "$corpus/pattern.dat.new" "$corpus/pattern.dat"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$SFXTOOL" make -q -o "$out/all.sfx" "$corpus/all.dat"
gzip -6 -c "$corpus/all.dat" >"$out/all.gz"

. "$root/bench/timing.sh"

test_cmd="'$SFXTOOL' test -q '$out/all.sfx'"
gzip_cmd="gzip -t '$out/all.gz'"
best() { echo "'$SFXTOOL' make -q --level best -o '$out/best.sfx' '$corpus/$1'"; }

echo "runs: $runs, $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commands:"
echo "  $test_cmd"
echo "  $gzip_cmd"
for f in all.dat run.dat pattern.dat; do echo "  $(best $f)"; done
for r in $(seq "$runs"); do
  timed test "$test_cmd"
  timed gzip "$gzip_cmd"
done
for r in $(seq "$runs"); do
  timed best-all "$(best all.dat)"
  timed best-run "$(best run.dat)"
  timed best-pattern "$(best pattern.dat)"
done

t=$(median test)
g=$(median gzip)
printf 'sfxtool test %.3f s, gzip -t %.3f s: test / gzip -t %s\n' "$t" "$g" \
  "$(ratio "$t" "$g")"
# Seconds per MB (10^6 bytes) of input.
per() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.4f", t / n * 1e6 }'; }
a=$(per "$(median best-all)" "$(wc -c <"$corpus/all.dat")")
for what in all run pattern; do
  case $what in
    all) f=all.dat ;; run) f=run.dat ;; pattern) f=pattern.dat ;;
  esac
  t=$(median "best-$what")
  p=$(per "$t" "$(wc -c <"$corpus/$f")")
  printf 'make --level best %-12s %7.2f s, %s s/MB, all.dat / this per byte: %s\n' \
    "$f" "$t" "$p" "$(ratio "$a" "$p")"
done
