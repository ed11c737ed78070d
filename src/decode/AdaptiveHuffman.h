// The adaptive Huffman code of compressed members: 314 symbols (256 literal
// bytes and the match lengths 3 to 60), all in the tree from the start with
// count 1, and no escape symbol. The tree is kept in sibling order and
// updated after every symbol by swap-and-increment; when the root's count
// reaches 32768 it is rebuilt from halved counts.
//
// A node is nothing but the position it stands at, 0 to 626:
// - frequency[p] is its count; the counts never decrease with rising position
//   (sibling order), and frequency[627] is a sentinel above every count;
// - child[p] is, for an internal node, the position of its first child (the
//   second stands right behind it, the first at an even position, so a
//   node's code bit is the lowest bit of its position); for a leaf it is
//   627 + symbol;
// - parent[p] is the position of its parent, 0 for the root at 626 (position
//   0 always holds a leaf, so 0 is free to mean "none"); parent[627 + s] is
//   the position of the leaf of symbol s.
//
// The encoder shares this tree: a symbol's code is its leaf's path from the
// root, read through parent.
#pragma once

#include <stdint.h>

#include "decode/Method1Format.h"

struct BitReader;

const uint16_t kNodeCount = 2 * kSymbolCount - 1; // 627
const uint16_t kRootNode = kNodeCount - 1;        // 626
const uint16_t kRebuildLimit = 0x8000;

// The fast forms of the decoder's steps are used in host builds only; the
// DOS program keeps the plain, smaller forms.
const bool kHostFastPaths = __STDC_HOSTED__;

struct AdaptiveHuffman {
  uint16_t frequency[kNodeCount + 1];
  uint16_t child[kNodeCount];
  uint16_t parent[kNodeCount + kSymbolCount];
  uint16_t spareParent; // written instead of a leaf's missing second child

  void reset();
  // Walks the tree from the root with one bit per step, then counts the
  // symbol: it is found in the tree as it stood before.
  unsigned decodeSymbol(BitReader &bits) { return decodeSymbolAs<false>(bits); }
  // The same walk, counting the symbol with the plain or the fast update
  // (the fast decoder takes it where too few bytes lie ahead for a view).
  template <bool kFast> unsigned decodeSymbolAs(BitReader &bits);
  void update(unsigned symbol) { updateAt<false>(parent[kNodeCount + symbol]); }
  void rebuild() { rebuildAs<false>(); }

  // The fast forms. walkFast walks the tree over the bits of `view` (its
  // next 64 bits, from the decoder) with the table below, and gives the
  // symbol, the number of bits its code took in `length` and the position
  // of its leaf, which the caller counts with updateAt before the next walk;
  // the table must be fresh (buildTop after a reset). With fast scans,
  // updateAt counts the leaf at a given position exactly as update counts
  // its symbol, and keeps the table fresh through a rebuild.
  unsigned walkFast(uint64_t view, unsigned &length, unsigned &leafPos) const;
  template <bool kFast> void updateAt(unsigned leafPos);
  // The fast form of rebuild places the internal nodes by one merge instead
  // of an insertion sort (the arrays come out the same) and refills the
  // table.
  template <bool kFast> void rebuildAs();

#if __STDC_HOSTED__
  // Host builds only: the first kTopBits steps of the walk at once. Entry v
  // is where the walk from the root arrives over the bits v: bits 0-9 the
  // child value found last (a pair to go on from, or a leaf), bits 10-19 the
  // position it was found at, bits 20-24 the bits used (fewer than
  // kTopBits when a leaf comes first).
  //
  // The entries read child only at the nodes of the top kTopBits levels,
  // and child changes only where an exchange happens. topDepth marks exactly
  // those nodes with their depth (0 for all others) and topCode with their
  // code, so an exchange at a marked position refills the entries under its
  // code, after the marks of both exchanged subtrees have been cleared; the
  // many exchanges further down leave the table as it is. reset and the
  // rebuild make it stale, and the next fast walk builds it whole.
  static const unsigned kTopBits = 6;
  uint32_t top[1u << kTopBits];
  uint8_t topDepth[kNodeCount];
  uint8_t topCode[kNodeCount];
  // topPath[v][d - 1]: the position at depth d on the way to entry v. From a
  // marked node the count goes up along these, without a parent lookup per
  // step, until an exchange is due.
  uint16_t topPath[1u << kTopBits][kTopBits];
  bool topStale;
  void buildTop();
  void fillTop(unsigned at, unsigned depth, unsigned code);
  void unmarkBelow(unsigned at);
  void retop(unsigned p, unsigned q);
#endif
};

#if __STDC_HOSTED__
// Inline: it runs once per symbol in the decoder's inner loop.
inline unsigned AdaptiveHuffman::walkFast(uint64_t view, unsigned &length,
                                          unsigned &leafPos) const {
  const uint32_t entry = top[view >> (64 - kTopBits)];
  unsigned p = entry & 1023, at = entry >> 10 & 1023, n = entry >> 20;
  view <<= n;
  while (p < kNodeCount) {
    at = p + (unsigned)(view >> 63);
    p = child[at];
    view <<= 1;
    n++;
  }
  length = n;
  leafPos = at;
  return p - kNodeCount;
}
#endif
