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

#include "platform/DosServices.h"

const uint8_t kMaxHeaderSize = 148;
const uint8_t kHeaderAreaSize = 2 + kMaxHeaderSize;
// Fixed header bytes in front of the name, counted from offset 2.
const uint8_t kHeaderBytesBeforeName = 20;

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

  bool carriesCrc() const { return bytesAfterName == 2; }
  bool isMessage() const { return nameLength == 1 && name[0] == '!'; }
};

enum HeaderResult { headerRead, endOfArchive, headerRejected };

// Reads the header at the archive's position. After headerRead the archive
// stands at the member's first data byte.
HeaderResult readMemberHeader(DosServices &dos, DosHandle archive,
                              MemberHeader &header);
