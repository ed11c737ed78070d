#!/bin/sh
# Compiles the core's sources as the DOS program does: 16-bit real mode, no
# hosted library, no exceptions, no RTTI. Fails on every source that needs
# anything more. CTest (core_is_freestanding) gives it the core's list from
# src/core_sources.cmake.
#
#   scripts/check_freestanding.sh SOURCE...
set -eu
if [ $# -eq 0 ]; then
  echo "usage: $0 SOURCE..." >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/../src" && pwd)
status=0
for f in "$@"; do
  if ! g++ -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
      -fno-pic -fno-asynchronous-unwind-tables -nostdinc++ -Wall -Wextra -Werror \
      -I"$src" -c "$f" -o /dev/null; then
    echo "not freestanding: $f"
    status=1
  fi
done
[ $status -eq 0 ] && echo "core is freestanding: $# sources"
exit $status
