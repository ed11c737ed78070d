/*
 * std::string wrappers over the buffer escapes of NameBytes.h, each sizing its output and handing
 * the work to the buffer function.
 */
#include "names/ControlEscapes.h"

#include "names/NameBytes.h"

std::string byteEscape(unsigned char c) {
  std::string out(4, '\0');
  byteEscapeTo(c, &out[0]);
  return out;
}

size_t controlCharacterAt(const std::string &text, size_t i) {
  return controlCharacterAt(text.data(), text.size(), i);
}

std::string escapeControls(const std::string &text, bool keepLineBreaks) {
  // Four bytes per input byte is the most escaping can make, so nothing is cut off, and resize
  // then trims to the length returned.
  std::string out(text.size() * 4, '\0');
  out.resize(escapeControlsTo(text.data(), text.size(), keepLineBreaks, &out[0],
                              out.size()));
  return out;
}

std::string printablePath(const std::string &path) {
  return escapeControls(path, false);
}
