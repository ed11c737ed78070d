// The classes of bytes in names and on the command line. Names and paths are
// byte strings in the DOS code page; a two-byte character is recognised only
// by its lead byte.
#pragma once

#include <stdint.h>

// Carriage return, tab, space: each ends a token; the carriage return also
// ends the command line.
inline bool isBlank(uint8_t c) { return c == '\r' || c == '\t' || c == ' '; }
// 0x80 to 0x9F and 0xE0 to 0xFF: the first byte of a two-byte character,
// whose second byte is never tested as a blank or a separator.
inline bool isLeadByte(uint8_t c) {
  return (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
}
// Backslash and slash. The colon is not one.
inline bool isSeparator(uint8_t c) { return c == '\\' || c == '/'; }
