// A compressed member's packed bytes, read from the archive in chunks of up
// to 16384 bytes and handed out one at a time. It never asks the archive for
// more than the member's packedSize, which it counts down: what is left of it
// afterwards is the part of the member's data the stream did not use.
//
// Notes:
// - each chunk is read so that it ends at the end of the buffer, so the
//   refill test (one comparison with the buffer's end) comes exactly when
//   the bytes delivered are used up;
// - a fetch past the packed data is served zeros, two at a time: the bit
//   reader fetches up to one byte ahead of what a sound stream uses, so a
//   second such refill means the stream runs past its packed bytes. That,
//   and an archive that delivers fewer bytes than asked, mark the member
//   damaged and end its count (header.unpackedSize), so that decoding stops
//   after the symbol in hand: the work stays bounded by the packed size;
// - the buffer is not cleared between members; markEmpty makes the next
//   fetch read the member's own first chunk.
#pragma once

#include <stdint.h>

#include "archive/MemberState.h"

const uint16_t kInputBufferSize = 16384;
// Zeros served by each refill past the packed data.
const uint16_t kPastEndBytes = 2;

struct ArchiveInput {
  uint8_t inputBuffer[kInputBufferSize];
  uint16_t readPos; // next index to hand out; kInputBufferSize: refill first
  bool pastEnd;     // a refill found the packed data used up, or damaged
  MemberState *run; // the archive, packedSize and the member's fault

  // The empty mark lies at the end of the buffer, so one comparison catches
  // both.
  void markEmpty() {
    readPos = kInputBufferSize;
    pastEnd = false;
  }

  uint8_t fetchByte() {
    if (readPos >= kInputBufferSize)
      refill();
    return inputBuffer[readPos++];
  }

  // Bytes handed out beyond the packed data (0 to kPastEndBytes).
  unsigned bytesPastEnd() const {
    return pastEnd ? readPos - (kInputBufferSize - kPastEndBytes) : 0;
  }

  void refill();
};
