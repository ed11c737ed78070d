/*
 * Joins the converted characters' bytes, and names one character by its code point.
 */
#include "names/CodePageEncoder.h"

#include <cstdio>

#include "names/ControlEscapes.h"

std::string EncodedText::bytes() const {
  std::string out;
  for (const EncodedCharacter &c : characters)
    out += c.bytes;
  return out;
}

std::string describeCharacter(const std::string &utf8) {
  uint32_t code = (unsigned char)utf8[0];
  if (utf8.size() > 1) {
    // 0x7F >> size keeps the lead byte's payload bits: C3 A9 gives 0x03 << 6 | 0x29 = U+00E9.
    code &= 0x7F >> utf8.size();
    for (size_t k = 1; k < utf8.size(); k++)
      code = code << 6 | ((unsigned char)utf8[k] & 0x3F);
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", (unsigned)code);
  return "'" + escapeControls(utf8, false) + "' (" + number + ")";
}
