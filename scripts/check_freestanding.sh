#!/bin/sh
# Compiles every core source as the DOS program does: 16-bit real mode, no
# hosted library, no exceptions, no RTTI. Fails on the first source that
# needs anything more.
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"
status=0
for f in src/driver/*.cpp src/archive/*.cpp src/decode/*.cpp src/output/*.cpp src/autorun/*.cpp; do
  if ! g++ -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
      -fno-pic -fno-asynchronous-unwind-tables -nostdinc++ -Wall -Wextra -Werror \
      -Isrc -c "$f" -o /dev/null; then
    echo "not freestanding: $f"
    status=1
  fi
done
[ $status -eq 0 ] && echo "core is freestanding"
exit $status
