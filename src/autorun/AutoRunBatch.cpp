#include "autorun/AutoRunBatch.h"

// The dot of the name, behind the length byte.
static const uint8_t kMarkerIndex = 9;
static_assert(kBatchName[kMarkerIndex - 1] == '.', "the marker is the dot");

void AutoRunBatch::init() {
  autoRunCommandLine[0] = kMarkerIndex - 1; // the name in front of the dot
  for (uint8_t i = 0; i < kBatchNameLength; i++)
    autoRunCommandLine[1 + i] = (uint8_t)kBatchName[i];
}

bool AutoRunBatch::taken() const {
  return autoRunCommandLine[kMarkerIndex] == '\r';
}

bool AutoRunBatch::matchesBatchName(const uint8_t *name,
                                    uint8_t nameLength) const {
  if (taken() || nameLength < kBatchNameLength)
    return false;
  for (uint8_t i = 0; i < kBatchNameLength; i++)
    if (name[i] != autoRunCommandLine[1 + i])
      return false;
  return true;
}

void AutoRunBatch::markBatchExtracted() {
  autoRunCommandLine[kMarkerIndex] = '\r';
}

void AutoRunBatch::runAutoRunIfRequested(DosServices &dos,
                                         const RunOptions &options,
                                         const AutoRunKeyword &keyword) const {
  if (!taken() || options.commandWordLength == 0 || keyword.tooLong)
    return;
  // Over the word's length plus its NUL: the two must be the same string. A
  // word with a NUL byte of its own matches nothing, and the keyword is never
  // read past its NUL.
  for (uint16_t i = 0;; i++) {
    if (options.commandWord[i] != keyword.text[i])
      return;
    if (i == options.commandWordLength)
      break;
    if (keyword.text[i] == 0)
      return;
  }
  dos.resizeMemory(kAutoRunBlockParagraphs);
  dos.runCommand(autoRunCommandLine);
}
