// The packed bytes as a bit stream, most significant bit of each byte first,
// through a 16-bit buffer aligned to the top: the next bit is bit 15 and the
// bits below the valid ones are 0.
//
// Notes:
// - readBit fetches only when no bit is held, and then two bytes at once;
// - readBits fetches one byte whenever 8 or fewer bits are held, even when
//   they would do;
// - so at most 15 fetched bits are left unconsumed after any call, and a
//   well-formed stream makes the reader fetch at most one byte beyond its
//   packed data.
#pragma once

#include <stdint.h>

#include "decode/ArchiveInput.h"

struct BitReader {
  uint16_t bitBuffer; // fetched bits not yet consumed, aligned to the top
  uint8_t bitCount;   // valid bits in bitBuffer, at most 15 between calls
  ArchiveInput *input;

  void reset() {
    bitBuffer = 0;
    bitCount = 0;
  }

  unsigned readBit() {
    if (bitCount == 0) {
      const uint8_t first = input->fetchByte();
      bitBuffer = (uint16_t)(first << 8 | input->fetchByte());
      bitCount = 16;
    }
    const unsigned bit = bitBuffer >> 15;
    bitBuffer = (uint16_t)(bitBuffer << 1);
    bitCount--;
    return bit;
  }

  // n from 1 to 8; the first bit consumed is the result's top bit.
  unsigned readBits(uint8_t n) {
    if (bitCount <= 8) {
      bitBuffer |= (uint16_t)(input->fetchByte() << (8 - bitCount));
      bitCount = (uint8_t)(bitCount + 8);
    }
    const unsigned value = bitBuffer >> (16 - n);
    bitBuffer = (uint16_t)(bitBuffer << n);
    bitCount = (uint8_t)(bitCount - n);
    return value;
  }

  // The fast form: a whole symbol is read from a 64-bit view of the held bits
  // and the bytes after them, and then the reader is brought to the state
  // that the one-bit-at-a-time reads would have left, so that fetches and
  // refills happen exactly as they would. Only while 8 bytes lie ahead in
  // the input buffer: then none of those reads can reach a refill.
  bool canPeek() const { return input->readPos <= kInputBufferSize - 8; }

  // The held bits, then the bytes from readPos on; at least 49 valid bits.
  uint64_t peek() const {
    uint64_t next; // the 8 bytes from readPos, the first one on top
    __builtin_memcpy(&next, input->inputBuffer + input->readPos, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    next = __builtin_bswap64(next);
#endif
    return (uint64_t)bitBuffer << 48 | next >> bitCount;
  }

  // Brings the reader to where `reads` readBit calls followed by the
  // readBits calls of widths[0 .. widthCount - 1] leave it; `view` is what
  // peek gave before them. Together they may consume at most 49 bits.
  void skip(uint64_t view, unsigned reads, const uint8_t *widths,
            unsigned widthCount) {
    unsigned held = bitCount, fetched = 0, consumed = reads;
    if (reads > held) {
      const unsigned pairs = (reads - held + 15) / 16;
      fetched = 2 * pairs;
      held += 16 * pairs;
    }
    held -= reads;
    for (unsigned k = 0; k < widthCount; k++) {
      if (held <= 8) {
        fetched++;
        held += 8;
      }
      held -= widths[k];
      consumed += widths[k];
    }
    input->readPos = (uint16_t)(input->readPos + fetched);
    bitCount = (uint8_t)held;
    bitBuffer = (uint16_t)((view << consumed) >> 48 & ~(0xFFFFu >> held));
  }
};
