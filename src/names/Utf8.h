// UTF-8 as the names are checked against it (names/NameBytes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "names/NameBytes.h"

// The length of the valid UTF-8 sequence at text[i], or 0 when none stands
// there: a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate or a code point past U+10FFFF.
inline size_t utf8SequenceAt(const std::string &text, size_t i) {
  return utf8SequenceAt(text.data(), text.size(), i);
}

// Where to cut text to keep at most room bytes without ending inside a UTF-8
// sequence: room, or up to three bytes before it (bytes that are no UTF-8
// are cut where they stand).
inline size_t utf8Cut(const std::string &text, size_t room) {
  return utf8Cut(text.data(), text.size(), room);
}
