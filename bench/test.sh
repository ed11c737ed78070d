#!/bin/sh
# sfxtool test on one thread and on two beside gzip -t, by wall-clock time,
# on the tree bench/make.sh builds (corpus/tree): the tree made into an
# archive at the default level, and into a tarball by tar | gzip -6. Each
# round runs every command once, taking turns; the figures are medians over
# RUNS rounds (default 5). Every command reads its input from the page cache
# and writes nothing.
#
#   bench/test.sh [RUNS]
#
# SFXTOOL names the sfxtool to measure (by default build/sfxtool).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
SFXTOOL=${SFXTOOL:-$root/build/sfxtool}
corpus="$root/corpus"
if [ ! -d "$corpus/tree" ]; then
  SFXTOOL="$SFXTOOL" "$root/bench/make.sh" 1 >/dev/null
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$corpus"
"$SFXTOOL" make -q -o "$out/tree.sfx" tree
tar cf - tree | gzip -6 >"$out/tree.tgz"

. "$root/bench/timing.sh"

for r in $(seq "$runs"); do
  timed test-j1 "'$SFXTOOL' test -q -j 1 '$out/tree.sfx'"
  timed test-j2 "'$SFXTOOL' test -q -j 2 '$out/tree.sfx'"
  timed gzip-t "gzip -t '$out/tree.tgz'"
done

bytes=$(find tree -type f -exec cat {} + | wc -c)
echo "runs: $runs, $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tree: $(find tree -type f | wc -l) files, $bytes bytes; archive $(wc -c <"$out/tree.sfx"), tarball $(wc -c <"$out/tree.tgz")"
printf '%-12s %9s %9s\n' "" "seconds" "MB/s"
for what in test-j1 test-j2 gzip-t; do
  t=$(median "$what")
  printf '%-12s %9.3f %9.1f\n' "$what" "$t" \
    "$(awk -v a="$bytes" -v b="$t" 'BEGIN { print a / b / 1e6 }')"
done
echo "test -j 2 / -j 1 speed: $(ratio "$(median test-j1)" "$(median test-j2)")"
echo "test -j 2 / gzip -t speed: $(ratio "$(median gzip-t)" "$(median test-j2)")"
echo "test -j 1 / gzip -t speed: $(ratio "$(median gzip-t)" "$(median test-j1)")"
