#!/bin/sh
# Builds the benchmark (in build-bench, Release), builds the corpus in
# corpus/ when it is missing, and prints method 1 beside gzip on all.dat,
# text.dat and bin.dat: sizes and encode MB/s at every level, decode MB/s of
# the core decoder, gzip -6 and gzip -d, medians of RUNS runs (default 5;
# the slow level is run BEST_RUNS times, default 1), and the size of a plain
# greedy parse beside them. Then bench/make.sh: sfxtool make itself beside
# gzip -6 by wall-clock time, RUNS rounds.
#
#   bench/run.sh [RUNS] [BEST_RUNS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
best_runs=${2:-1}
corpus="$root/corpus"
if [ ! -f "$corpus/all.dat" ] || [ ! -f "$corpus/text.dat" ] ||
   [ ! -f "$corpus/bin.dat" ]; then
  "$root/../shared/bench/make_corpus.sh" "$corpus"
fi
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BENCH=ON \
  -DSFX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target sfxbench >/dev/null
echo "runs: $runs (slow level: $best_runs), $(nproc) cores, $(uname -m)"
"$build/bench/sfxbench" --runs "$runs" --best-runs "$best_runs" --greedy \
  "$corpus/all.dat" "$corpus/text.dat" "$corpus/bin.dat"
"$root/bench/make.sh" "$runs"
