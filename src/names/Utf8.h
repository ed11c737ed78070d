// UTF-8 as the names are checked against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The length of the valid UTF-8 sequence at text[i], or 0 when none stands
// there: a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate or a code point past U+10FFFF.
inline size_t utf8SequenceAt(const std::string &text, size_t i) {
  const unsigned char c = (unsigned char)text[i];
  const size_t length = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length > text.size())
    return 0;
  uint32_t code = length == 1 ? c : c & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    const unsigned char next = (unsigned char)text[i + k];
    if ((next & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (next & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
      code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

// Where to cut text to keep at most room bytes without ending inside a UTF-8
// sequence: room, or up to three bytes before it (bytes that are no UTF-8
// are cut where they stand).
inline size_t utf8Cut(const std::string &text, size_t room) {
  if (text.size() <= room)
    return text.size();
  size_t end = room;
  while (end > 0 && room - end < 3 && ((uint8_t)text[end] & 0xC0) == 0x80)
    end--;
  return end;
}
