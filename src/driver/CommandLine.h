// The command line: switch groups introduced by the DOS switch character or
// "-" with the letters e (output directory), x (keep stored directories) and
// a (restore attributes), and free words, the last of which is kept.
//
// The parse cannot fail and prints nothing: what it does not know it passes
// over in silence.
#pragma once

#include <stdint.h>

#include "platform/DosServices.h"

const uint8_t kPathBufferSize = 128;
const uint8_t kCommandWordSize = 128;
// DOS hands over at most 127 bytes, the last a carriage return. The parse
// never reads further: the 127th byte counts as a carriage return whatever it
// holds, so every token fits its buffer even when a caller's tail is bad.
const uint8_t kCommandTailSize = 127;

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

// Carriage return, tab, space: each ends a token; the carriage return also
// ends the command line.
bool isBlank(uint8_t c);
// 0x80 to 0x9F and 0xE0 to 0xFF: the first byte of a two-byte character,
// whose second byte is never tested as a blank or a separator.
bool isLeadByte(uint8_t c);
// Backslash and slash. The colon is not one.
bool isSeparator(uint8_t c);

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
