// A member header as it stands in the payload, and the reading and testing of
// one header.
//
//   offset  width  field
//        0      1  headerSize H: header bytes behind the checksum byte
//        1      1  headerChecksum: the sum of those H bytes, modulo 256
//        2      5  method identifier "-zq0-" (stored) or "-zq1-" (compressed)
//        7      4  packedSize
//       11      4  unpackedSize
//       15      2  fileTime (DOS packed form)
//       17      2  fileDate (DOS packed form)
//       19      1  attribute
//       20      1  level (never read)
//       21      1  nameLength L
//       22      L  name, no terminator
//   22 + L      2  storedCrc, present exactly when H == L + 22
//
// Multi-byte numbers are little-endian. The member's data follows at 2 + H.
#pragma once

#include <stdint.h>

#include "port/DosServices.h"

// Where the fields lie, as in the table: the reader here and the writer of
// sfxtool make both take them from these.
const uint8_t kHeaderChecksumAt = 1;
const uint8_t kMethodIdAt = 2;
const uint8_t kPackedSizeAt = 7;
const uint8_t kUnpackedSizeAt = 11;
const uint8_t kFileTimeAt = 15;
const uint8_t kFileDateAt = 17;
const uint8_t kAttributeAt = 19;
const uint8_t kLevelAt = 20;
const uint8_t kNameLengthAt = 21;
const uint8_t kNameAt = 22;

// H counts, and the checksum sums, the bytes from this offset on: all but the
// size byte and the checksum byte.
const uint8_t kCountedFrom = 2;
const uint8_t kMaxHeaderSize = 148;
const uint8_t kHeaderAreaSize = kCountedFrom + kMaxHeaderSize;
// Fixed header bytes in front of the name, counted from kCountedFrom.
const uint8_t kHeaderBytesBeforeName = kNameAt - kCountedFrom;
const uint8_t kStoredCrcSize = 2;

// The method identifier is "-zqM-", M the method's digit: '0' stored (as in
// kMethodId), '1' compressed.
const uint8_t kMethodIdSize = 5;
inline constexpr char kMethodId[kMethodIdSize + 1] = "-zq0-";
const uint8_t kMethodDigit = 3; // M's place in the identifier
const uint8_t kLastMethod = 1;

// The checksum of a header of size H in area: its H counted bytes summed
// modulo 256.
inline uint8_t checksumOf(const uint8_t *area, uint8_t size) {
  uint8_t sum = 0;
  for (uint8_t i = 0; i < size; i++)
    sum = (uint8_t)(sum + area[kCountedFrom + i]);
  return sum;
}

struct MemberHeader {
  uint8_t headerSize;
  uint8_t headerChecksum;
  uint8_t method; // 0 stored, 1 compressed
  // packedSize and unpackedSize are counted down while the member is read
  // and written.
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint16_t fileTime;
  uint16_t fileDate;
  uint8_t attribute;
  uint8_t level;
  uint8_t nameLength;
  uint8_t *name; // inside the header area, not terminated
  uint16_t storedCrc;
  uint8_t bytesAfterName;

  // The header area: the size byte, the checksum byte and the rest of the
  // header. It keeps the last header until the next one is read over it; two
  // spare bytes let a name used in place get a space and a NUL behind it.
  uint8_t area[kHeaderAreaSize + 2];

  bool carriesCrc() const { return bytesAfterName == kStoredCrcSize; }
  bool isMessage() const { return nameLength == 1 && name[0] == '!'; }
};

enum HeaderResult { headerRead, endOfArchive, headerRejected };

// Reads the header at the archive's position. After headerRead the archive
// stands at the member's first data byte.
HeaderResult readMemberHeader(DosServices &dos, DosHandle archive,
                              MemberHeader &header);
