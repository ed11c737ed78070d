#include "archive/MemberHeader.h"

#include "archive/LittleEndian.h"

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

  if (checksumOf(area, size) != area[kHeaderChecksumAt])
    return headerRejected;

  const uint8_t *id = area + kMethodIdAt;
  const uint8_t method = (uint8_t)(id[kMethodDigit] - '0');
  for (uint8_t i = 0; i < kMethodIdSize; i++)
    if (i != kMethodDigit && id[i] != kMethodId[i])
      return headerRejected;
  if (method > kLastMethod)
    return headerRejected;

  const uint8_t nameLength = area[kNameLengthAt];
  if (nameLength > size - kHeaderBytesBeforeName)
    return headerRejected;

  // A stored member's data is its bytes: sizes that differ would leave
  // readers disagreeing on where the next header begins.
  const uint32_t packedSize = le32(area + kPackedSizeAt);
  const uint32_t unpackedSize = le32(area + kUnpackedSizeAt);
  if (method == 0 && packedSize != unpackedSize)
    return headerRejected;

  header.headerSize = size;
  header.headerChecksum = area[kHeaderChecksumAt];
  header.method = method;
  header.packedSize = packedSize;
  header.unpackedSize = unpackedSize;
  header.fileTime = le16(area + kFileTimeAt);
  header.fileDate = le16(area + kFileDateAt);
  header.attribute = area[kAttributeAt];
  header.level = area[kLevelAt];
  header.nameLength = nameLength;
  header.name = area + kNameAt;
  // Taken now: the bytes behind a name may be overwritten once it is in use.
  header.storedCrc = le16(header.name + nameLength);
  header.bytesAfterName = (uint8_t)(size - kHeaderBytesBeforeName - nameLength);
  return headerRead;
}
