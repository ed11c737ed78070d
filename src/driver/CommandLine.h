// The command line: switch groups introduced by the DOS switch character or
// "-" with the letters e (output directory), x (keep stored directories) and
// a (restore attributes), and free words, the last of which is kept.
#pragma once

#include <stdint.h>

#include "platform/DosServices.h"

const uint8_t kPathBufferSize = 128;
const uint8_t kCommandWordSize = 128;

struct RunOptions {
  bool keepPaths;
  bool restoreAttributes;
  // outputPrefix lives at the start of pathBuffer, up to prefixEnd: empty,
  // or ending with a separator.
  char pathBuffer[kPathBufferSize];
  uint8_t prefixEnd;
  char commandWord[kCommandWordSize]; // NUL-terminated
  uint16_t commandWordLength;         // 0: no free word
};

bool isBlank(uint8_t c);
bool isLeadByte(uint8_t c);
bool isSeparator(uint8_t c);

// Fills options from the command tail; asks DOS for its switch character.
void parseCommandLine(DosServices &dos, const uint8_t *tail,
                      RunOptions &options);
