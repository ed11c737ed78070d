#include "autorun/AutoRunBatch.h"

#include "driver/Console.h"

static const uint8_t kMarkerIndex = 9;

void AutoRunBatch::init() {
  static const uint8_t initial[13] = {8,   'A', 'U', 'T', 'O', 'V', 'O',
                                      'X', 'T', '.', 'B', 'A', 'T'};
  for (uint8_t i = 0; i < 13; i++)
    autoRunCommandLine[i] = initial[i];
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
