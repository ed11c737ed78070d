// The command line: switch groups introduced by the DOS switch character or
// "-" with the letters e (output directory), x (keep stored directories) and
// a (restore attributes), and free words, the last of which is kept.
//
// The parse cannot fail and prints nothing: what it does not know it passes
// over in silence.
#pragma once

#include <stdint.h>

#include "archive/ByteClasses.h"
#include "output/RunOptions.h"
#include "port/DosServices.h"

// DOS hands over at most 127 bytes, the last a carriage return. The parse
// never reads further: the 127th byte counts as a carriage return whatever it
// holds, so every token fits its buffer even when a caller's tail is bad.
const uint8_t kCommandTailSize = 127;

// What copyToken leaves behind besides the copied bytes.
struct CopiedToken {
  uint8_t length;        // bytes copied, the NUL not counted
  uint8_t lastCharacter; // first byte of the last character copied; 0: none
  uint8_t endedBy;       // the blank that ended the token, read already
};

// Copies the token that starts at tail[position] to destination and ends it
// with a NUL; position is left behind the blank that ended the token. A lead
// byte takes the byte after it along, a space or a tab included, but never
// the carriage return that ends the line: a lone lead byte there stays in the
// token on its own.
CopiedToken copyToken(const uint8_t *tail, uint8_t &position,
                      char *destination);

// Fills options from the command tail; asks DOS for its switch character.
void parseCommandLine(DosServices &dos, const uint8_t *tail,
                      RunOptions &options);
