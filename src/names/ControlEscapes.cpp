#include "names/ControlEscapes.h"

std::string byteEscape(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return {'\\', 'x', digits[c >> 4], digits[c & 15]};
}

std::string escapeControls(const std::string &text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = (unsigned char)text[i];
    const bool lineBreak = c == '\r' || c == '\n' || c == '\t';
    if ((c < 0x20 && !(keepLineBreaks && lineBreak)) || c == 0x7F) {
      out += byteEscape(c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               (unsigned char)text[i + 1] >= 0x80 &&
               (unsigned char)text[i + 1] <= 0x9F) {
      out += byteEscape(c);
      out += byteEscape((unsigned char)text[++i]);
    } else {
      out += (char)c;
    }
  }
  return out;
}

std::string printablePath(const std::string &path) {
  return escapeControls(path, false);
}
