/*
 * Escapes control characters into a byte buffer, counting the full length even past room, so the
 * result can size a buffer.
 */
#include "names/NameBytes.h"

size_t escapeControlsTo(const char *text, size_t length, bool keepLineBreaks,
                        char *out, size_t room) {
  size_t made = 0;
  for (size_t i = 0; i < length;) {
    const char c = text[i];
    const bool lineBreak = c == '\r' || c == '\n' || c == '\t';
    const size_t control =
        keepLineBreaks && lineBreak ? 0 : controlCharacterAt(text, length, i);
    if (control == 0) {
      if (made < room)
        out[made] = c;
      made++;
      i++;
    }
    for (const size_t end = i + control; i < end; i++) {
      // An escape that does not fit whole is skipped, though made still counts it.
      if (made + 4 <= room)
        byteEscapeTo((unsigned char)text[i], out + made);
      made += 4;
    }
  }
  return made;
}
