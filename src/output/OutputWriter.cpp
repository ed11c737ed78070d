#include "output/OutputWriter.h"

#include "archive/ErrorExit.h"

void OutputWriter::writeBlock(uint16_t n) {
  MemberState &r = *run;
  const bool toFile = r.outputHandle != kStandardOutput;
  uint16_t written = 0;
  if (!r.dos->write(r.outputHandle, blockBuffer, n, &written) ||
      (toFile && written < n))
    errorExit(r, writeFailed);
  // Every byte of the block counts, whatever the console took.
  r.runningCrc = crc.update(r.runningCrc, blockBuffer, n);
  if (toFile)
    r.dos->displayOutput('.');
}

// Blocks of 4096 bytes and a last one with the rest: no empty block follows
// a full one, and a member of 0 bytes makes no request at all. Both sizes
// are counted down (a stored member's header has them equal); a block the
// archive cannot deliver in full ends the copy, unwritten.
void OutputWriter::copyStored() {
  MemberState &r = *run;
  uint32_t &remaining = r.header.unpackedSize;
  while (remaining != 0) {
    const uint16_t n =
        remaining >= kBlockSize ? kBlockSize : (uint16_t)remaining;
    if (r.dos->read(r.archiveHandle, blockBuffer, n) != n) {
      r.dataFault = dataCutShort;
      return;
    }
    writeBlock(n);
    remaining -= n;
    r.header.packedSize -= n;
  }
}
