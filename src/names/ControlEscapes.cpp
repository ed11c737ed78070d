#include "names/ControlEscapes.h"

std::string byteEscape(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return {'\\', 'x', digits[c >> 4], digits[c & 15]};
}

size_t controlCharacterAt(const std::string &text, size_t i) {
  const unsigned char c = (unsigned char)text[i];
  if (c < 0x20 || c == 0x7F)
    return 1;
  const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                  (unsigned char)text[i + 1] >= 0x80 &&
                  (unsigned char)text[i + 1] <= 0x9F;
  return c1 ? 2 : 0;
}

std::string escapeControls(const std::string &text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool lineBreak = c == '\r' || c == '\n' || c == '\t';
    const size_t control =
        keepLineBreaks && lineBreak ? 0 : controlCharacterAt(text, i);
    if (control == 0)
      out += text[i++];
    for (const size_t end = i + control; i < end; i++)
      out += byteEscape((unsigned char)text[i]);
  }
  return out;
}

std::string printablePath(const std::string &path) {
  return escapeControls(path, false);
}
