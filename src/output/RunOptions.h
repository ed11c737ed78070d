// What the command line asks of a run: where files go and how, and the free
// word. The driver fills it once at start-up; the output paths and the
// auto-run decision only read it.
#pragma once

#include <stdint.h>

const uint8_t kPathBufferSize = 128;
const uint8_t kCommandWordSize = 128;

struct RunOptions {
  bool keepPaths;
  bool restoreAttributes;
  // outputPrefix lives at the start of pathBuffer, up to prefixEnd: empty,
  // or ending with a separator. It is written once, by the parse; the rest of
  // the buffer belongs to the output path of the current member.
  char pathBuffer[kPathBufferSize];
  uint8_t prefixEnd;
  char commandWord[kCommandWordSize]; // NUL-terminated
  uint16_t commandWordLength;         // 0: no free word
};
