// What the reading and the writing of one member share: the archive, the
// output, the member's header (whose sizes are counted down while its data
// is read and written), the running CRC and whether the data can be trusted.
// The driver's run state holds it; the packed input, the block writer and
// the decoder reach it through here.
#pragma once

#include <stdint.h>

#include "archive/MemberHeader.h"
#include "port/DosServices.h"

enum DataFault : uint8_t {
  dataSound,
  dataCutShort,  // the archive ended inside the member's data
  streamTooLong, // the stream uses bits beyond its packed bytes
  matchTooLong,  // the stream's last match runs past the member's size
};

struct MemberState {
  DosServices *dos;
  DosHandle archiveHandle; // open read-only until the process ends
  // The current member's output: a created file, or kStandardOutput for the
  // message member.
  DosHandle outputHandle;
  // The path of the current output file, deleted on failure; null while the
  // output is not a file.
  const char *outputName;
  uint16_t runningCrc; // of the bytes written for the current member
  // Whether the current member's data can be trusted; a fault makes the
  // member damaged whatever its CRC says, and ends its reading early.
  DataFault dataFault;
  MemberHeader header;
};
