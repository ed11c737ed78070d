#!/bin/sh
# Builds the programs, makes a self-extracting archive from the sample tree in
# samples/, runs it in a temporary directory (answering the message's
# question with "y") to show the extractor's console, and lists it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the programs the demo runs; the build's log is shown when it fails.
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  cmake --build build -j"$jobs" --target sfxtool sfxstub; } >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
tool="$(pwd)/build/sfxtool"

echo "== sfxtool make -o SAMPLES.EXE --message samples/MESSAGE.TXT samples/files"
"$tool" make -o "$work/SAMPLES.EXE" --message samples/MESSAGE.TXT samples/files

echo
echo "== SAMPLES.EXE -x, in an empty directory, answering y"
mkdir "$work/out"
(cd "$work/out" && printf 'y' | ../SAMPLES.EXE -x)
echo
echo "== what it wrote"
(cd "$work/out" && find . -type f | sort | while read -r f; do
  printf '%6s  %s\n' "$(wc -c <"$f")" "$f"
done)
cmp -s "$work/out/DOCS/README.TXT" samples/files/DOCS/README.TXT &&
  echo "DOCS/README.TXT is the same as the sample's"

echo
echo "== sfxtool list SAMPLES.EXE"
"$tool" list "$work/SAMPLES.EXE"

echo
echo "== sfxtool test SAMPLES.EXE"
"$tool" test "$work/SAMPLES.EXE"

echo
echo "== the same for DOS, extracted here by sfxtool extract"
mkdir "$work/dos"
"$tool" make -q --stub dos -o "$work/dos/SAMPLES.EXE" \
  --message samples/MESSAGE.TXT samples/files
printf 'y' | "$tool" extract "$work/dos/SAMPLES.EXE" -d "$work/dos/out" -x
