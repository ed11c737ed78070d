// What the command line asks of a run: where files go and how, and the free
// word. The driver fills it once at start-up; the output paths and the
// auto-run decision only read it. namesAreUtf8 comes from a program that
// hosts the run, not from the command line.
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
  // The stored names are UTF-8: every backslash and slash separates, since
  // no byte of a UTF-8 character is one, and no byte is a lead byte that
  // takes the next along. A program that hosts a run sets it before the run
  // starts for an archive it reads as UTF-8 (sfxtool extract); the command
  // line leaves it alone, and a run state made afresh (static, or
  // value-initialised) holds false. The DOS program, built freestanding, has
  // it fixed to false, so that none of its tests is compiled in.
#if __STDC_HOSTED__
  bool namesAreUtf8;
#else
  static constexpr bool namesAreUtf8 = false;
#endif
};
