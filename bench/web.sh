#!/bin/sh
# Decoding in the page beside the native `sfxtool test`, on all.dat of the
# corpus (about 50 MB) made into one archive at the default level: medians
# of RUNS rounds (default 5), see bench/web_decode.mjs.
#
#   bench/web.sh [RUNS]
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
archive="$corpus/ALL.EXE"
if [ ! -f "$archive" ] || [ "$corpus/all.dat" -nt "$archive" ]; then
  "$build/sfxtool" -q make -o "$archive" "$corpus/all.dat"
fi
node "$root/bench/web_decode.mjs" --tool "$build/sfxtool" --page "$build/web" \
  --archive "$archive" --runs "$runs"
