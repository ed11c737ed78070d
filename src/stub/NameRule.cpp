/*
 * Decides one name encoding for the whole archive by opening the payload, skipping its keyword and
 * reading member headers in order, seeking past each member's packed data. Plain ASCII names vote
 * for nothing. Every other name can only rule candidates out: UTF-8, and CP932 when a judge is
 * given, both start as possible, and the walk stops early once neither remains.
 */
#include "stub/NameRule.h"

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
    // A zero length from the sequence reader marks a byte that starts no valid sequence, which
    // settles the verdict at once; any sequence longer than one byte marks a character past ASCII.
    if (n == 0)
      return -1;
    if (n > 1)
      verdict = 1;
    i += n;
  }
  return verdict;
}

static bool plainAscii(const uint8_t *name, uint8_t length) {
  for (uint8_t i = 0; i < length; i++)
    if (name[i] >= 0x80)
      return false;
  return true;
}

NameEncoding archiveNameEncoding(DosServices &dos, Cp932Judge readsAsCp932) {
  const uint32_t payloadStart = payloadOffset();
  if (payloadStart == 0)
    return NameEncoding::codePage437;
  DosHandle archive;
  const char *own = dos.ownPath();
  if (!(own && dos.openForReading(own, &archive)) &&
      !dos.openForReading(fallbackName(), &archive))
    return NameEncoding::codePage437;
  bool beyondAscii = false, utf8 = true, cp932 = readsAsCp932 != nullptr;
  if (dos.seekFromStart(archive, payloadStart)) {
    AutoRunKeyword keyword;
    readAutoRunKeyword(dos, archive, keyword);
    MemberHeader header;
    while ((utf8 || cp932) &&
           readMemberHeader(dos, archive, header) == headerRead) {
      if (!plainAscii(header.name, header.nameLength)) {
        beyondAscii = true;
        // utf8 stays true only while every non-ASCII name so far is valid UTF-8. Plain ASCII names
        // never reach this test, so they cannot rule anything out.
        utf8 = utf8 && utf8Verdict(header.name, header.nameLength) > 0;
        cp932 = cp932 && readsAsCp932(header.name, header.nameLength);
      }
      dos.seekForward(archive, header.packedSize);
    }
  }
  dos.close(archive);
  // An archive whose names are all plain ASCII, or whose walk read no header at all, keeps CP437.
  // When both UTF-8 and CP932 still hold, UTF-8 wins.
  if (!beyondAscii)
    return NameEncoding::codePage437;
  return utf8    ? NameEncoding::utf8
         : cp932 ? NameEncoding::codePage932
                 : NameEncoding::codePage437;
}
