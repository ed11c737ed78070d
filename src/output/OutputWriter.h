// The only path by which a member's bytes reach its output: blocks from
// blockBuffer go to the output, are folded into the running CRC and, for a
// file, show one progress dot each.
#pragma once

#include <stdint.h>

#include "decode/Method1Format.h"
#include "driver/RunState.h"
#include "output/Crc16.h"

// A block is the method-1 window: the decoder keeps its window in
// blockBuffer and writes it out each time it fills.
const uint16_t kBlockSize = kWindowSize;

struct OutputWriter {
  // The method-1 window and the stored copy's buffer; never cleared between
  // members.
  uint8_t blockBuffer[kBlockSize];
  Crc16 crc;
  RunState *run;

  // Writes blockBuffer[0 .. n - 1] as one request, n from 0 to 4096. Returns
  // only when the block was accepted: a failed write, or a short one to a
  // file, ends the run. A short write to the console is passed over.
  void writeBlock(uint16_t n);

  // Copies a stored member of unpackedSize bytes from the archive in blocks
  // of 4096, counting unpackedSize and packedSize down to 0, or stopping at
  // the first block the archive cannot deliver (dataFault dataCutShort).
  void copyStored();
};
