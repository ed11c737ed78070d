// Sliding-window decoding of compressed members (the format is in
// decode/Method1Format.h): each symbol is a literal byte or a match whose
// position tells how far back in the 4096-byte window the bytes to repeat
// begin (position + 1 bytes back from writePos). The window is blockBuffer
// itself, written out each time it fills.
//
// A position is decoded by a table lookup: the first 8 bits read hold the
// whole code of its upper 6 bits (the longest code has 8) and the first of
// its lower bits, so they tell the upper value and how many bits are still
// to come:
//
//   upper   code bits  first 8 bits of the position  bits after them
//   0            3     0 to 31                        1
//   1-3          4     32 to 79                       2
//   4-11         5     80 to 143                      3
//   12-23        6     144 to 191                     4
//   24-47        7     192 to 239                     5
//   48-63        8     240 to 255                     6
#pragma once

#include <stdint.h>

#include "decode/AdaptiveHuffman.h"
#include "decode/BitReader.h"
#include "decode/Method1Format.h"
#include "output/OutputWriter.h"

const uint16_t kWindowMask = kWindowSize - 1;
// Bits of the longest position code: the position tables' index.
const unsigned kPositionLookupBits = kShortestPositionCode + kPositionRows - 1;

struct WindowDecoder {
  // The upper 6 bits, and the bits that follow the first 8 (1 to 6), by
  // the first 8 bits read.
  uint8_t positionUpper[1u << kPositionLookupBits];
  uint8_t positionExtraBits[1u << kPositionLookupBits];

  void buildPositionTables();
  unsigned decodePosition(BitReader &bits) const;
  // The position from the first 8 bits read (i) and the bits after them (v).
  unsigned positionOf(unsigned i, unsigned v) const {
    return (unsigned)positionUpper[i] << kPositionLowBits |
           ((i << positionExtraBits[i] | v) & kPositionLowMask);
  }

  // Decodes the current member (header.unpackedSize bytes, counted down)
  // into out's window and writes it through out.writeBlock: once per full
  // window and once at the end, even with nothing left to write. A last
  // match is written whole even when it runs past unpackedSize; that, a
  // stream using bits beyond its packed bytes and data cut short set the
  // run's dataFault, and the last two end the decoding early.
  void decodeMember(BitReader &bits, AdaptiveHuffman &tree,
                    OutputWriter &out) const {
    decodeMemberAs<kHostFastPaths>(bits, tree, out);
  }

  // The plain form (false) reads bit by bit and stores byte by byte; the
  // fast form (true) reads a whole symbol at once while the input buffer
  // holds enough bytes ahead and copies matches that do not wrap in one
  // piece. Both give the same bytes, reads and writes for any input.
  template <bool kFast>
  void decodeMemberAs(BitReader &bits, AdaptiveHuffman &tree,
                      OutputWriter &out) const;

#if __STDC_HOSTED__
  // The fast form's inner loop, while the input buffer holds 8 bytes ahead;
  // true when the member's count is used up.
  bool decodeStretch(BitReader &bits, AdaptiveHuffman &tree, OutputWriter &out,
                     unsigned &writePos) const;
#endif
};
