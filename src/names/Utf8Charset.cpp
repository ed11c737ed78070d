/*
 * UTF-8 as a code page: its converter and isValidUtf8 both walk text with utf8SequenceAt, and
 * valid sequences pass through unchanged.
 */
#include "names/Utf8Charset.h"

#include <strings.h>

#include "names/ControlEscapes.h"
#include "names/Utf8.h"

namespace {

class Utf8Charset : public Charset {
public:
  std::string toUtf8(const std::string &in, bool *clean) const override {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
      const size_t length = utf8SequenceAt(in, i);
      // An invalid byte is escaped on its own and the walk resumes at the next byte, so C3 41
      // becomes "\xC3A".
      if (length == 0) {
        out += byteEscape((unsigned char)in[i++]);
        *clean = false;
      } else {
        out.append(in, i, length);
        i += length;
      }
    }
    return out;
  }
};

} // namespace

bool isUtf8CodePage(const std::string &codePage) {
  return strcasecmp(codePage.c_str(), "UTF-8") == 0 ||
         strcasecmp(codePage.c_str(), "UTF8") == 0;
}

std::unique_ptr<Charset> openUtf8Charset() {
  return std::make_unique<Utf8Charset>();
}

// Stops at the first invalid byte. An empty text counts as valid.
bool isValidUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceAt(text, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}
