// The fast forms of the adaptive code's steps, for the host's fast decoder
// (host builds only: the DOS program has the plain forms of
// AdaptiveHuffman.cpp alone).
//
// An AdaptiveHuffmanFast is a tree with a table of its top levels beside it,
// in one object, so that the steps reach both from one base. Contract:
// - it starts as a copy of a tree in any state the plain steps leave (reset,
//   or any number of symbols counted) and builds the table from it;
// - from then on its tree is counted with update only (a plain update or
//   rebuild would leave the table out of date); walk changes nothing;
// - after every update the tree's arrays hold exactly what
//   AdaptiveHuffman::update leaves for the same symbol, and the table
//   matches them again. The tree can be copied back out at any time; it
//   needs nothing from the table.
//
// What makes them fast: walk takes the tree's top six levels in one table
// lookup; update counts up along the table's path without a parent lookup
// per step, finds the last equal count four counts at a time, writes a
// leaf's missing second child to a spare entry instead of branching, and
// rebuilds by a merge instead of an insertion sort.
#pragma once

#include <stdint.h>

#include "decode/AdaptiveHuffman.h"

struct AdaptiveHuffmanFast {
  explicit AdaptiveHuffmanFast(const AdaptiveHuffman &from) : tree(from) {
    buildTop();
  }

  // Walks the tree over the bits of `view` (the next 64 bits of the stream,
  // the first on top) and gives the symbol, the number of bits its code took
  // in `length` and the position of its leaf, which the caller counts with
  // update before the next walk.
  unsigned walk(uint64_t view, unsigned &length, unsigned &leafPos) const;
  // Counts the leaf at leafPos as AdaptiveHuffman::update counts its symbol.
  void update(unsigned leafPos);

  AdaptiveHuffman tree;

  // The first kTopBits steps of the walk at once. Entry v is where the walk
  // from the root arrives over the bits v: bits 0-9 the child value found
  // last (a pair to go on from, or a leaf), bits 10-19 the position it was
  // found at, bits 20-24 the bits used (fewer than kTopBits when a leaf
  // comes first).
  //
  // The entries read child only at the nodes of the top kTopBits levels,
  // and child changes only where an exchange happens. topDepth marks exactly
  // those nodes with their depth (0 for all others) and topCode with their
  // code, so an exchange at a marked position refills the entries under its
  // code, after the marks of both exchanged subtrees have been cleared; the
  // many exchanges further down leave the table as it is.
  static const unsigned kTopBits = 6;
  uint32_t top[1u << kTopBits];
  uint8_t topDepth[kNodeCount];
  uint8_t topCode[kNodeCount];
  // topPath[v][d - 1]: the position at depth d on the way to entry v. From a
  // marked node the count goes up along these, without a parent lookup per
  // step, until an exchange is due.
  uint16_t topPath[1u << kTopBits][kTopBits];
  uint16_t spareParent; // written instead of a leaf's missing second child

  void buildTop();
  void fillTop(unsigned at, unsigned depth, unsigned code);
  void unmarkBelow(unsigned at);
  void retop(unsigned p, unsigned q);
  // The merge rebuild, which leaves the table fresh.
  void rebuild();
};

// Inline: it runs once per symbol in the decoder's inner loop.
inline unsigned AdaptiveHuffmanFast::walk(uint64_t view, unsigned &length,
                                          unsigned &leafPos) const {
  const uint32_t entry = top[view >> (64 - kTopBits)];
  unsigned p = entry & 1023, at = entry >> 10 & 1023, n = entry >> 20;
  view <<= n;
  while (p < kNodeCount) {
    at = p + (unsigned)(view >> 63);
    p = tree.child[at];
    view <<= 1;
    n++;
  }
  length = n;
  leafPos = at;
  return p - kNodeCount;
}
