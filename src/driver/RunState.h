// The state of one run of the extractor, from start-up to exit. The driver
// owns it; the Parts that read or write a member reach it through here.
#pragma once

#include <stdint.h>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "driver/CommandLine.h"
#include "platform/DosServices.h"

enum DataFault : uint8_t {
  dataSound,
  dataCutShort,  // the archive ended inside the member's data
  streamTooLong, // the stream uses bits beyond its packed bytes
  matchTooLong,  // the stream's last match runs past the member's size
};

struct RunState {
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
  RunOptions options;
  AutoRunKeyword keyword;
  AutoRunBatch autoRun;
};
