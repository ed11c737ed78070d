// The auto-run batch: the first member stored as kBatchName, run through
// the command interpreter once all members are out when the free word of the
// command line equals the payload's keyword.
#pragma once

#include <stdint.h>

#include "archive/Keyword.h"
#include "output/RunOptions.h"
#include "port/DosServices.h"

// The name the batch is stored under, and the length that is compared.
inline constexpr char kBatchName[] = "AUTOVOXT.BAT";
const uint8_t kBatchNameLength = sizeof kBatchName - 1;
const uint16_t kAutoRunBlockParagraphs = 76;

struct AutoRunBatch {
  // Three roles in 13 bytes: a length byte 8, then kBatchName as the batch's
  // name. The dot is the marker: it becomes a carriage return once the batch
  // has been taken, which turns the first 10 bytes into the counted command
  // (the name in front of the dot) and keeps any later member from matching.
  uint8_t autoRunCommandLine[1 + kBatchNameLength];

  void init();
  bool taken() const;
  // Only the start of the name is compared, case and all; once the batch has
  // been taken nothing matches.
  bool matchesBatchName(const uint8_t *name, uint8_t nameLength) const;
  void markBatchExtracted();
  // At the normal end of the archive: runs the batch when it was taken and
  // the command word equals the keyword. Returns when the batch has run.
  void runAutoRunIfRequested(DosServices &dos, const RunOptions &options,
                             const AutoRunKeyword &keyword) const;
};
