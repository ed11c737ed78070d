#include "archive/MemberHeader.h"

static uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

static uint32_t le32(const uint8_t *p) {
  return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16;
}

// Two requests: the size byte alone, then the checksum byte and the H bytes
// behind it. Notes:
// - a size byte that cannot be read reads as 0, the end of the archive;
// - the checksum is tested before the method identifier, and both failures
//   are one rejection;
// - a header the area cannot hold, a name that runs past the header and a
//   header that the file ends inside are rejected too, so nothing is read
//   from beyond the bytes this header delivered;
// - so is a stored member whose two sizes differ.
HeaderResult readMemberHeader(DosServices &dos, DosHandle archive,
                              MemberHeader &header) {
  uint8_t *area = header.area;
  area[0] = 0;
  dos.read(archive, area, 1);
  const uint8_t size = area[0];
  if (size == 0)
    return endOfArchive;
  if (size > kMaxHeaderSize)
    return headerRejected;
  const uint16_t want = (uint16_t)(size + 1);
  if (dos.read(archive, area + 1, want) != want)
    return headerRejected;

  uint8_t sum = area[1];
  for (uint8_t i = 0; i < size; i++)
    sum = (uint8_t)(sum - area[2 + i]);
  if (sum != 0)
    return headerRejected;

  const uint8_t *id = area + 2;
  if (id[0] != '-' || id[1] != 'z' || id[2] != 'q' ||
      (id[3] != '0' && id[3] != '1') || id[4] != '-')
    return headerRejected;

  const uint8_t nameLength = area[21];
  if (nameLength > size - kHeaderBytesBeforeName)
    return headerRejected;

  // A stored member's data is its bytes: sizes that differ would leave
  // readers disagreeing on where the next header begins.
  const uint32_t packedSize = le32(area + 7), unpackedSize = le32(area + 11);
  if (id[3] == '0' && packedSize != unpackedSize)
    return headerRejected;

  header.headerSize = size;
  header.headerChecksum = area[1];
  header.method = (uint8_t)(id[3] - '0');
  header.packedSize = packedSize;
  header.unpackedSize = unpackedSize;
  header.fileTime = le16(area + 15);
  header.fileDate = le16(area + 17);
  header.attribute = area[19];
  header.level = area[20];
  header.nameLength = nameLength;
  header.name = area + 22;
  // Taken now: the bytes behind a name may be overwritten once it is in use.
  header.storedCrc = le16(area + 22 + nameLength);
  header.bytesAfterName = (uint8_t)(size - kHeaderBytesBeforeName - nameLength);
  return headerRead;
}
