// The names helpers over byte buffers with explicit lengths, for programs
// that have the C library only (the static extractors): control characters
// and their escapes, the components of a DOS path, and cutting UTF-8. The
// forms over std::string (ControlEscapes.h, PathComponents.h, Utf8.h) are
// built on these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "archive/ByteClasses.h"

// One byte as the text "\xNN", in upper-case hex digits: four bytes at out.
inline void byteEscapeTo(unsigned char c, char *out) {
  static const char digits[] = "0123456789ABCDEF";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = digits[c >> 4];
  out[3] = digits[c & 15];
}

// The length of the control character at text[i] (of length bytes): 1 for
// C0 (0x00 to 0x1F) and DEL (0x7F), 2 for a C1 character in UTF-8 (0xC2
// followed by 0x80 to 0x9F), 0 when none stands there.
inline size_t controlCharacterAt(const char *text, size_t length, size_t i) {
  const unsigned char c = (unsigned char)text[i];
  if (c < 0x20 || c == 0x7F)
    return 1;
  const bool c1 = c == 0xC2 && i + 1 < length &&
                  (unsigned char)text[i + 1] >= 0x80 &&
                  (unsigned char)text[i + 1] <= 0x9F;
  return c1 ? 2 : 0;
}

// text with every byte of a control character as "\xNN" (with
// keepLineBreaks, carriage return, line feed and tab kept as they are),
// written to out as far as room allows, an escape whole or not at all.
// Returns the length of the whole; no terminating zero is written.
size_t escapeControlsTo(const char *text, size_t length, bool keepLineBreaks,
                        char *out, size_t room);

// Where the component of a DOS path that starts at start ends: at the next
// separator, or at length. With twoByteRule a separator is one only where
// the extractor sees one: the byte behind a lead byte belongs to its
// two-byte character. Without it (names in UTF-8) every backslash and slash
// separates.
inline size_t componentEnd(const char *path, size_t length, size_t start,
                           bool twoByteRule = true) {
  for (size_t i = start; i < length; i++) {
    if (twoByteRule && isLeadByte((uint8_t)path[i]) && i + 1 < length)
      i++;
    else if (isSeparator((uint8_t)path[i]))
      return i;
  }
  return length;
}

// The length of the valid UTF-8 sequence at text[i] (of length bytes), or 0
// when none stands there: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate or a code point past U+10FFFF.
inline size_t utf8SequenceAt(const char *text, size_t length, size_t i) {
  const unsigned char c = (unsigned char)text[i];
  const size_t n = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || i + n > length)
    return 0;
  uint32_t code = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    const unsigned char next = (unsigned char)text[i + k];
    if ((next & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (next & 0x3F);
  }
  if ((n == 3 && code < 0x800) || (n == 4 && code < 0x10000) ||
      code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return n;
}

// Where to cut text (of length bytes) to keep at most room bytes without
// ending inside a UTF-8 sequence: room, or up to three bytes before it
// (bytes that are no UTF-8 are cut where they stand).
inline size_t utf8Cut(const char *text, size_t length, size_t room) {
  if (length <= room)
    return length;
  size_t end = room;
  while (end > 0 && room - end < 3 && ((uint8_t)text[end] & 0xC0) == 0x80)
    end--;
  return end;
}
