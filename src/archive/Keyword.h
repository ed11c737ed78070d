// The auto-run keyword at the start of the payload: up to 79 bytes, none of
// them zero, then a zero byte.
#pragma once

#include <stdint.h>

#include "port/DosServices.h"

const uint8_t kKeywordAreaSize = 80;

struct AutoRunKeyword {
  char text[kKeywordAreaSize]; // NUL-terminated
  bool tooLong; // the payload's keyword did not fit; it can match nothing
};

// Reads the keyword one byte per request through its zero byte. A read that
// delivers nothing ends it as a zero byte does. A keyword longer than the area
// is read to its end, so the members behind it are found, but only its first
// 79 bytes are kept.
void readAutoRunKeyword(DosServices &dos, DosHandle archive,
                        AutoRunKeyword &keyword);
