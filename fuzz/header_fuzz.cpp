// The member header reader over arbitrary bytes: headers are read one after
// the other, each member's data skipped, until the end or a rejection. Every
// answer is checked against a reading of the same bytes made here, and no
// request may reach past the header area.
#include "FuzzSupport.h"

#include "archive/MemberHeader.h"

namespace {

// Why the bytes at p (n of them) must be rejected, or nullptr when they are
// a good header.
const char *rejection(const uint8_t *p, size_t n) {
  const unsigned h = p[0];
  if (h > kMaxHeaderSize)
    return "too large";
  if (n < 2 + h)
    return "cut short";
  uint8_t sum = 0;
  for (unsigned i = 0; i < h; i++)
    sum = (uint8_t)(sum + p[2 + i]);
  if (sum != p[1])
    return "checksum";
  if (h < 5 || p[2] != '-' || p[3] != 'z' || p[4] != 'q' ||
      (p[5] != '0' && p[5] != '1') || p[6] != '-')
    return "method";
  if (h < 20 || p[21] > h - 20)
    return "name";
  if (p[5] == '0' && le32At(p + 7) != le32At(p + 11))
    return "stored sizes that differ";
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::unique_ptr<MemberHeader> header(new MemberHeader());
  MemoryDos dos;
  dos.serve(data, size);
  dos.guardBegin = header->area;
  dos.guardEnd = header->area + kHeaderAreaSize;
  for (int members = 0; members < 64; members++) {
    const size_t at = dos.archivePos;
    const HeaderResult r = readMemberHeader(dos, 6, *header);
    if (at == size || data[at] == 0) {
      FUZZ_CHECK(r == endOfArchive);
      return 0;
    }
    const char *why = rejection(data + at, size - at);
    if (why) {
      FUZZ_CHECK(r == headerRejected);
      return 0;
    }
    FUZZ_CHECK(r == headerRead);
    const uint8_t *p = data + at;
    const MemberHeader &m = *header;
    FUZZ_CHECK(dos.archivePos == at + 2 + p[0]);
    FUZZ_CHECK(m.headerSize == p[0] && m.headerChecksum == p[1]);
    FUZZ_CHECK(m.method == p[5] - '0');
    FUZZ_CHECK(m.packedSize == le32At(p + 7));
    FUZZ_CHECK(m.unpackedSize == le32At(p + 11));
    FUZZ_CHECK(m.fileTime == (p[15] | p[16] << 8));
    FUZZ_CHECK(m.fileDate == (p[17] | p[18] << 8));
    FUZZ_CHECK(m.attribute == p[19] && m.level == p[20]);
    FUZZ_CHECK(m.nameLength == p[21]);
    FUZZ_CHECK(m.name == m.area + 22);
    FUZZ_CHECK(std::equal(m.name, m.name + m.nameLength, p + 22));
    // The two bytes behind the name lie in the area even when the header
    // ends with the name; they are the CRC exactly when H is L + 22.
    FUZZ_CHECK(22u + m.nameLength + 2 <= sizeof m.area);
    FUZZ_CHECK(m.bytesAfterName == p[0] - 20 - p[21]);
    FUZZ_CHECK(m.carriesCrc() == (p[0] == p[21] + 22));
    if (m.carriesCrc())
      FUZZ_CHECK(m.storedCrc == (p[22 + p[21]] | p[23 + p[21]] << 8));
    FUZZ_CHECK(m.isMessage() == (p[21] == 1 && p[22] == '!'));
    dos.seekForward(6, m.packedSize);
  }
  return 0;
}
