// Writes literals and matches as the decoder reads them: symbols with the
// adaptive code, positions with their fixed prefix code, bits most
// significant first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive/Method1Format.h"
#include "decode/AdaptiveHuffman.h"
#include "decode/AdaptiveHuffmanFast.h"
#include "encode/ByteStreams.h"

// The code of every upper 6 bits of a position and its length, made from the
// format's rows: canonical, each row's codes one bit longer and following on
// from the row before's.
struct PositionCodes {
  uint8_t code[kPositionUppers] = {};
  uint8_t bits[kPositionUppers] = {};

  constexpr PositionCodes() {
    unsigned next = 0;
    for (unsigned row = 0; row < kPositionRows; row++) {
      for (unsigned u = kPositionRowFirst[row]; u < kPositionRowFirst[row + 1];
           u++) {
        code[u] = (uint8_t)next++;
        bits[u] = (uint8_t)(kShortestPositionCode + row);
      }
      next *= 2;
    }
  }
};
inline constexpr PositionCodes kPositionCodes;

// The upper 6 bits of the position of a match `distance` back (1 to 4096).
inline unsigned positionUpper(unsigned distance) {
  return (distance - 1) >> kPositionLowBits;
}

// Bits of a whole position by its upper 6 bits: 9 to 14.
inline unsigned positionBits(unsigned upper) {
  return kPositionCodes.bits[upper] + kPositionLowBits;
}

// The current code length of every symbol. A parent stands above its
// children (its count is larger), so one pass down the positions does.
inline void codeLengthsOf(const AdaptiveHuffman &tree,
                          uint8_t lengths[kSymbolCount]) {
  uint8_t depth[kNodeCount];
  depth[kRootNode] = 0;
  for (int p = kRootNode - 1; p >= 0; p--)
    depth[p] = (uint8_t)(depth[tree.parent[p]] + 1);
  for (unsigned s = 0; s < kSymbolCount; s++)
    lengths[s] = depth[tree.parent[kNodeCount + s]];
}

struct SymbolWriter {
  static const size_t kBuffer = 1 << 16;
  ByteOutput &out;
  // The code as the decoder keeps it (coder.tree), with the table of its top
  // levels that the host's fast update keeps fresh.
  AdaptiveHuffmanFast coder;
  uint64_t pending = 0; // bits not yet in buffer, aligned to the bottom
  unsigned pendingCount = 0;
  size_t used = 0;
  bool wanted = true; // false once out wants no more
  uint8_t buffer[kBuffer + 8];

  explicit SymbolWriter(ByteOutput &o) : out(o), coder(freshTree()) {}

  static AdaptiveHuffman freshTree() {
    AdaptiveHuffman t;
    t.reset();
    return t;
  }

  // Widths up to 32 bits.
  void put(uint32_t bits, unsigned width) {
    pending = pending << width | bits;
    pendingCount += width;
    while (pendingCount >= 8) {
      pendingCount -= 8;
      buffer[used++] = (uint8_t)(pending >> pendingCount);
    }
  }

  // A symbol's code is its leaf's path up to the root: each node's code bit
  // is the lowest bit of its position, and the top levels' nodes carry
  // their codes (the tree's table for the fast update, kept fresh from the
  // start). The code is taken from the tree as it stands, then the symbol
  // is counted, as the decoder does. Codes are at most 23 bits: a deeper
  // leaf would need a root count above 46367.
  void symbol(unsigned s) {
    uint32_t code = 0;
    unsigned length = 0;
    const unsigned leaf = coder.tree.parent[kNodeCount + s];
    unsigned p = leaf;
    for (; !coder.topDepth[p]; p = coder.tree.parent[p])
      code |= (uint32_t)(p & 1) << length++;
    put((uint32_t)coder.topCode[p] << length | code,
        length + coder.topDepth[p]);
    coder.update(leaf);
  }

  void literal(uint8_t byte) {
    symbol(byte);
    if (used >= kBuffer)
      flush();
  }

  // distance 1 to 4096: the position is distance - 1.
  void match(unsigned length, unsigned distance) {
    symbol(kFirstMatchSymbol + length - kMinMatch);
    const unsigned upper = positionUpper(distance);
    put((uint32_t)kPositionCodes.code[upper] << kPositionLowBits |
            ((distance - 1) & kPositionLowMask),
        kPositionCodes.bits[upper] + kPositionLowBits);
    if (used >= kBuffer)
      flush();
  }

  // Fills the last byte with zero bits and hands out the rest.
  void finish() {
    if (pendingCount)
      put(0, 8 - pendingCount);
    flush();
  }

  void flush() {
    if (used && wanted)
      wanted = out.write(buffer, used);
    used = 0;
  }

  void codeLengths(uint8_t lengths[kSymbolCount]) const {
    codeLengthsOf(coder.tree, lengths);
  }
};
