#!/bin/sh
# The folders of the sources form layers, lowest first; a file includes only
# from its own folder and from the folders below it, so that each layer can
# be built, tested and used without those above it. Fails on every include
# that reaches up or sideways. CTest (source_layers) runs it on the tree.
#
#   scripts/check_layers.sh [ROOT]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The layers, lowest first (sfx is the C library's public header, include/sfx);
# the folders of one line stand side by side and
# include nothing of each other.
layers='port sfx
archive
output
decode
autorun
driver
names
stub
reader
encode
writer
library
platform/host platform/sim platform/dos16 platform/windows
tool
web'

# The layer of a folder (1 the lowest), or nothing for a folder not listed.
rank() {
  printf '%s\n' "$layers" | awk -v f="$1" \
    '{ for (i = 1; i <= NF; i++) if ($i == f) { print NR; exit } }'
}

# The folder a file or an include lies in: platform/* goes two deep.
folder() {
  case "$1" in
  platform/*) printf '%s\n' "$1" | cut -d/ -f1-2 ;;
  *) printf '%s\n' "$1" | cut -d/ -f1 ;;
  esac
}

status=0
files=0
for f in $(find src web -path web/node_modules -prune -o -type f \
             \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) -print | sort); do
  files=$((files + 1))
  own=$(folder "${f#src/}")
  ownRank=$(rank "$own")
  if [ -z "$ownRank" ]; then
    echo "$f: its folder $own is in no layer"
    status=1
    continue
  fi
  for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$f"); do
    to=$(folder "$inc")
    [ "$to" = "$own" ] && continue
    toRank=$(rank "$to")
    if [ -z "$toRank" ]; then
      echo "$f: includes $inc, from $to, which is in no layer"
      status=1
    elif [ "$toRank" -ge "$ownRank" ]; then
      echo "$f: includes $inc, from $to, which is not below $own"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "every include reaches down: $files files"
exit $status
