#!/bin/sh
# sfxtool make itself beside gzip -6 (and pigz -6 where it is installed), by
# wall-clock time: all.dat as one file, and a tree of many files (all.dat
# cut into files of 64 KB to 4 MB, in corpus/tree). Each round runs every
# command once, taking turns, so that all of them see the machine in the
# same state; the figures are medians over RUNS rounds (default 5). Every
# command reads its input from the page cache and writes a file.
#
#   bench/make.sh [RUNS] [LEVEL]
#
# LEVEL is sfxtool's --level (default: default). SFXTOOL names another
# sfxtool to measure (by default the one this script builds in build-bench).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
level=${2:-default}
corpus="$root/corpus"
if [ ! -f "$corpus/all.dat" ]; then
  "$root/../shared/bench/make_corpus.sh" "$corpus"
fi

# The tree: pieces of all.dat in order, sizes spread evenly on a log scale
# from 64 KB to 4 MB by a fixed sequence of numbers, eight files to a
# directory.
tree="$corpus/tree"
if [ ! -d "$tree" ]; then
  mkdir -p "$tree.new"
  total=$(wc -c <"$corpus/all.dat")
  awk -v total="$total" 'BEGIN {
    seed = 12345; at = 0; n = 0
    while (at < total) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      size = int(65536 * exp(log(64) * seed / 2147483648))
      if (size > total - at) size = total - at
      printf "%d %d %d\n", n++, at, size
      at += size
    }
  }' | while read -r n at size; do
    dir="$tree.new/d$((n / 8))"
    mkdir -p "$dir"
    dd if="$corpus/all.dat" of="$dir/f$n.dat" bs=65536 iflag=skip_bytes,count_bytes \
      skip="$at" count="$size" status=none
  done
  mv "$tree.new" "$tree"
fi

if [ -z "${SFXTOOL:-}" ]; then
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BENCH=ON \
    -DSFX_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target sfxtool >/dev/null
  SFXTOOL="$build/sfxtool"
fi
pigz=$(command -v pigz || true)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
. "$root/bench/timing.sh"

cd "$corpus"
for r in $(seq "$runs"); do
  timed make-all "'$SFXTOOL' make -q --level $level -o '$out/all.sfx' all.dat"
  timed gzip-all "gzip -6 -c all.dat >'$out/all.gz'"
  timed make-tree "'$SFXTOOL' make -q --level $level -o '$out/tree.sfx' tree"
  timed gzip-tree "tar cf - tree | gzip -6 >'$out/tree.tgz'"
  if [ -n "$pigz" ]; then
    timed pigz-all "pigz -6 -c all.dat >'$out/all.pz'"
    timed pigz-tree "tar cf - tree | pigz -6 >'$out/tree.tpz'"
  fi
done

mb() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b / 1e6 }'; }
bytes=$(wc -c <all.dat)
echo "runs: $runs, level $level, $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tree: $(find tree -type f | wc -l) files, $(find tree -type f -size -64k | wc -l) under 64 KB"
printf '%-26s %9s %9s %12s\n' "" "seconds" "MB/s" "bytes"
for what in make-all gzip-all pigz-all make-tree gzip-tree pigz-tree; do
  [ -f "$out/$what" ] || continue
  case $what in
    make-all) f=all.sfx ;; gzip-all) f=all.gz ;; pigz-all) f=all.pz ;;
    make-tree) f=tree.sfx ;; gzip-tree) f=tree.tgz ;; pigz-tree) f=tree.tpz ;;
  esac
  t=$(median "$what")
  printf '%-26s %9.3f %9s %12d\n' "$what" "$t" "$(mb "$bytes" "$t")" \
    "$(wc -c <"$out/$f")"
done
echo "make / gzip -6 speed, all.dat: $(ratio "$(median gzip-all)" "$(median make-all)")"
echo "make / tar | gzip -6 speed, tree: $(ratio "$(median gzip-tree)" "$(median make-tree)")"
if [ -n "$pigz" ]; then
  echo "make / pigz -6 speed, all.dat: $(ratio "$(median pigz-all)" "$(median make-all)")"
  echo "make / tar | pigz -6 speed, tree: $(ratio "$(median pigz-tree)" "$(median make-tree)")"
fi
