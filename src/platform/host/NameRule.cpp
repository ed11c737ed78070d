#include "platform/host/NameRule.h"

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "archive/StubInfo.h"
#include "names/NameBytes.h"

// The name's verdict: -1 when a byte is no part of a valid UTF-8 sequence,
// 1 when it holds a character past ASCII, 0 when it is plain ASCII.
static int utf8Verdict(const uint8_t *name, uint8_t length) {
  const char *text = (const char *)name;
  int verdict = 0;
  for (size_t i = 0; i < length;) {
    const size_t n = utf8SequenceAt(text, length, i);
    if (n == 0)
      return -1;
    if (n > 1)
      verdict = 1;
    i += n;
  }
  return verdict;
}

bool archiveNamesAreUtf8(DosServices &dos) {
  const uint32_t payloadStart = payloadOffset();
  if (payloadStart == 0)
    return false;
  DosHandle archive;
  const char *own = dos.ownPath();
  if (!(own && dos.openForReading(own, &archive)) &&
      !dos.openForReading(fallbackName(), &archive))
    return false;
  bool beyondAscii = false, valid = true;
  if (dos.seekFromStart(archive, payloadStart)) {
    AutoRunKeyword keyword;
    readAutoRunKeyword(dos, archive, keyword);
    MemberHeader header;
    while (valid && readMemberHeader(dos, archive, header) == headerRead) {
      const int verdict = utf8Verdict(header.name, header.nameLength);
      valid = verdict >= 0;
      beyondAscii = beyondAscii || verdict > 0;
      dos.seekForward(archive, header.packedSize);
    }
  }
  dos.close(archive);
  return valid && beyondAscii;
}
