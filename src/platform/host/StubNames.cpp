#include "platform/host/StubNames.h"

#include "names/NameBytes.h"
#ifdef SFX_STUB_CP932_PACKED
#include "driver/Extractor.h"
#include "port/ArchiveOnlyDos.h"
#endif

namespace {

// kStubCp437High, kStubCp932High, kStubCp932Row, kStubCp932Pairs,
// kStubCp932Packed and kStubCp932Defined, written by
// make_stub_code_pages.
#include "StubCodePages.inc"

#ifdef SFX_STUB_CP932_PACKED
// CP932's pairs, unpacked from kStubCp932Packed on first need by the
// extractor's own decoder, working apart from the run: in an Extractor of
// its own, over services that serve the packed bytes and take the unpacked
// ones. The stream holds the low bytes of every pair, then the high ones,
// of each code point less the one of the pair that maps before it.
uint16_t unpackedPairs[kStubCp932Rows * kStubTrailCount];
const uint32_t kUnpackedSize = sizeof unpackedPairs;

class UnpackingDos : public ArchiveOnlyDos {
public:
  uint16_t read(DosHandle, void *buffer, uint16_t count) override {
    uint8_t *to = static_cast<uint8_t *>(buffer);
    uint16_t n = 0;
    for (; n < count && at_ < sizeof kStubCp932Packed; n++)
      to[n] = kStubCp932Packed[at_++];
    return n;
  }
  bool write(DosHandle, const void *buffer, uint16_t count,
             uint16_t *written) override {
    const uint8_t *from = static_cast<const uint8_t *>(buffer);
    const uint32_t half = kUnpackedSize / 2;
    for (uint16_t i = 0; i < count; i++, made_++)
      if (made_ < half)
        unpackedPairs[made_] = from[i];
      else if (made_ < kUnpackedSize)
        unpackedPairs[made_ - half] |= (uint16_t)(from[i] << 8);
    *written = count;
    return true;
  }
  bool seekFromStart(DosHandle, uint32_t) override { return false; }
  void seekForward(DosHandle, uint32_t) override {}
  void endProgram(uint8_t) override {}

private:
  uint32_t at_ = 0, made_ = 0;
};

Extractor unpacker;

const uint16_t *cp932Pairs() {
  static bool unpacked;
  if (!unpacked) {
    unpacked = true;
    UnpackingDos dos;
    unpacker.connectForMembers(dos, 0, kStandardOutput, "");
    RunState &run = unpacker.run;
    run.header.method = 1;
    run.header.packedSize = sizeof kStubCp932Packed;
    run.header.unpackedSize = kUnpackedSize;
    readMemberData(unpacker);
    uint16_t before = 0;
    for (uint16_t &pair : unpackedPairs)
      if (pair != 0)
        before = pair = (uint16_t)(before + pair);
  }
  return unpackedPairs;
}
#elif defined SFX_STUB_CP932_PAIRS
const uint16_t *cp932Pairs() { return kStubCp932Pairs; }
#endif

// The longest name common file systems take, in bytes (as the tool's).
const size_t kNameMax = 255;

// A pair's code point, 0 when it maps to nothing.
uint16_t pairOf(uint8_t lead, uint8_t trail) {
  const int cell = stubTrailIndex(trail);
  if (lead < kStubFirstLead || lead > kStubLastLead || cell < 0)
    return 0;
  if (lead >= kStubUserFirstLead && lead <= kStubUserLastLead)
    return stubUserDefined(lead, trail);
  const uint8_t row = kStubCp932Row[lead - kStubFirstLead];
  if (row == 0xFF)
    return 0;
#if defined SFX_STUB_CP932_PAIRS || defined SFX_STUB_CP932_PACKED
  return cp932Pairs()[row * kStubTrailCount + cell];
#else
  return kStubCp932Defined[row * (kStubTrailCount / 8 + 1) + cell / 8] >>
                     (cell % 8) &
                 1
             ? 0xFFFD
             : 0;
#endif
}

// Text built in a buffer of fixed size; what does not fit is counted, not
// kept.
struct Builder {
  char *out;
  size_t room, length;
  void add(char c) {
    if (length < room)
      out[length] = c;
    length++;
  }
  void add(const char *text, size_t n) {
    for (size_t i = 0; i < n; i++)
      add(text[i]);
  }
  void escape(uint8_t c) {
    char e[4];
    byteEscapeTo(c, e);
    add(e, 4);
  }
  void utf8(uint32_t c) {
    if (c < 0x80) {
      add((char)c);
    } else if (c < 0x800) {
      add((char)(0xC0 | c >> 6));
      add((char)(0x80 | (c & 0x3F)));
    } else {
      add((char)(0xE0 | c >> 12));
      add((char)(0x80 | (c >> 6 & 0x3F)));
      add((char)(0x80 | (c & 0x3F)));
    }
  }
};

// Whether text, its control characters left out, is "." or "..".
bool isDotName(const char *text, size_t length) {
  size_t dots = 0;
  for (size_t i = 0; i < length;) {
    const size_t control = controlCharacterAt(text, length, i);
    if (control != 0) {
      i += control;
      continue;
    }
    if (text[i++] != '.')
      return false;
    dots++;
  }
  return dots == 1 || dots == 2;
}

// The stored bytes of a component whose conversion cannot stand as a name:
// printable ASCII kept, every other byte and the slash escaped; all of them
// escaped when that too is no name.
size_t escapedBytes(const char *stored, size_t length, char *out, size_t room) {
  Builder b{out, room, 0};
  for (size_t i = 0; i < length; i++) {
    const char c = stored[i];
    if (c >= 0x20 && c < 0x7F && c != '/')
      b.add(c);
    else
      b.escape((uint8_t)c);
  }
  if (b.length == 0 || (b.length <= room && isDotName(out, b.length))) {
    b.length = 0;
    for (size_t i = 0; i < length; i++)
      b.escape((uint8_t)stored[i]);
  }
  return b.length;
}

// name (length bytes, all at hand) made to fit kNameMax as the tool does:
// its start, cut at a character and never inside a \xNN, "~" and eight hex
// digits of the stored bytes' FNV-1a hash, and its extension when that is
// short. Written to out as far as room allows; the whole length returned.
size_t fitted(const char *name, size_t length, const char *stored,
              size_t storedLength, char *out, size_t room) {
  Builder b{out, room, 0};
  if (length <= kNameMax) {
    b.add(name, length);
    return b.length;
  }
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < storedLength; i++)
    hash = (hash ^ (uint8_t)stored[i]) * 16777619u;
  size_t dot = length;
  while (dot > 0 && name[dot - 1] != '.')
    dot--;
  const size_t extension =
      dot > 0 && length - (dot - 1) <= 16 ? length - (dot - 1) : 0;
  const size_t tagLength = 9;
  size_t cut = utf8Cut(name, length, kNameMax - tagLength - extension);
  for (size_t k = 1; k <= 3 && k <= cut; k++)
    if (name[cut - k] == '\\' && cut - k + 1 < length &&
        name[cut - k + 1] == 'x') {
      cut -= k;
      break;
    }
  b.add(name, cut);
  b.add('~');
  static const char digits[] = "0123456789ABCDEF";
  for (int shift = 28; shift >= 0; shift -= 4)
    b.add(digits[hash >> shift & 15]);
  b.add(name + length - extension, extension);
  return b.length;
}

} // namespace

bool stubConvertsCp932() {
#if defined SFX_STUB_CP932_PAIRS || defined SFX_STUB_CP932_PACKED
  return true;
#else
  return false;
#endif
}

int32_t stubCharacterAt(StubCodePage page, const uint8_t *text, size_t length,
                        size_t i, size_t *used) {
  *used = 1;
  const uint8_t c = text[i];
  if (c < 0x80)
    return c;
  const uint16_t alone = page == StubCodePage::cp437 ? kStubCp437High[c - 0x80]
                                                     : kStubCp932High[c - 0x80];
  if (alone != 0)
    return alone;
  if (page != StubCodePage::cp932 || i + 1 >= length)
    return -1;
  const uint16_t pair = pairOf(c, text[i + 1]);
  if (pair == 0)
    return -1;
  *used = 2;
  return pair;
}

bool stubReadsAsCp932(const uint8_t *name, size_t length) {
  const char *text = (const char *)name;
  for (size_t start = 0;;) {
    const size_t end = componentEnd(text, length, start);
    for (size_t i = start, used; i < end; i += used)
      if (stubCharacterAt(StubCodePage::cp932, name + start, end - start,
                          i - start, &used) < 0)
        return false;
    if (end == length)
      return true;
    start = end + 1;
  }
}

size_t stubComponentTo(StubCodePage page, const char *stored, size_t length,
                       char *out, size_t room) {
  // The name is at most 255 bytes: each becomes at most four.
  char converted[4 * 256] = {}, shown[4 * sizeof converted];
  Builder c{converted, sizeof converted, 0};
  const uint8_t *bytes = (const uint8_t *)stored;
  for (size_t i = 0, used; i < length && i < 256; i += used) {
    const int32_t code = stubCharacterAt(page, bytes, length, i, &used);
    if (code < 0)
      c.escape(bytes[i]);
    else if (code == '/')
      c.escape('/');
    else
      c.utf8((uint32_t)code);
  }
  const size_t shownLength =
      escapeControlsTo(converted, c.length, false, shown, sizeof shown);
  if (length == 0)
    return 0;
  if (shownLength == 0 || isDotName(converted, c.length)) {
    char escaped[4 * 256];
    const size_t n = escapedBytes(stored, length, escaped, sizeof escaped);
    return fitted(escaped, n, stored, length, out, room);
  }
  return fitted(shown, shownLength, stored, length, out, room);
}
