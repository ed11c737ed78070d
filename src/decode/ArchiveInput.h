// A compressed member's packed bytes, read from the archive in chunks of up
// to 16384 bytes and handed out one at a time. It never asks the archive for
// more than the member's packedSize, which it counts down: the next header
// follows the packed data directly.
//
// Notes:
// - the refill test looks at the end of the whole buffer, not at how much the
//   last refill delivered, so fetches past the packed data are served from
//   whatever the buffer holds; a refill once packedSize is 0 asks for 0 bytes
//   and starts again at index 0. The input therefore never runs out.
// - the buffer is not cleared between members; markEmpty makes the next fetch
//   read the member's own first chunk.
#pragma once

#include <stdint.h>

#include "driver/RunState.h"

const uint16_t kInputBufferSize = 16384;

struct ArchiveInput {
  uint8_t inputBuffer[kInputBufferSize];
  uint16_t readPos; // next index to hand out; kInputBufferSize: refill first
  RunState *run;    // the archive, packedSize and the short-read flag

  // The empty mark lies at the end of the buffer, so one comparison catches
  // both.
  void markEmpty() { readPos = kInputBufferSize; }

  uint8_t fetchByte() {
    if (readPos >= kInputBufferSize)
      refill();
    return inputBuffer[readPos++];
  }

  void refill();
};
