#!/bin/sh
# Decoding in the page beside the native `sfxtool test`, on all.dat of the
# corpus (about 50 MB) made into one archive at the default level, or with
# "tree" on the tree of many files that bench/make.sh cuts it into (which
# the page checks in all its workers): medians of RUNS rounds (default 5),
# see bench/web_decode.mjs.
#
#   bench/web.sh [RUNS] [tree]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
corpus="$root/corpus"
if [ ! -f "$corpus/all.dat" ]; then
  "$root/../shared/bench/make_corpus.sh" "$corpus"
fi
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target sfxtool sfxweb >/dev/null
if [ "${2:-}" = tree ]; then
  if [ ! -d "$corpus/tree" ]; then
    echo "no $corpus/tree: bench/make.sh makes it" >&2
    exit 1
  fi
  archive="$corpus/TREE.EXE"
  if [ ! -f "$archive" ] || [ "$corpus/tree" -nt "$archive" ]; then
    (cd "$corpus" && "$build/sfxtool" -q make -o "$archive" tree)
  fi
else
  archive="$corpus/ALL.EXE"
  if [ ! -f "$archive" ] || [ "$corpus/all.dat" -nt "$archive" ]; then
    "$build/sfxtool" -q make -o "$archive" "$corpus/all.dat"
  fi
fi
node "$root/bench/web_decode.mjs" --tool "$build/sfxtool" --page "$build/web" \
  --archive "$archive" --runs "$runs"
