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
// root, read through parent. These are the plain forms of the steps, the
// ones the DOS program has; the host's fast decoder counts symbols with the
// fast forms of AdaptiveHuffmanFast.h, which give the same arrays.
#pragma once

#include <stdint.h>

#include "archive/Method1Format.h"

struct BitReader;

const uint16_t kNodeCount = 2 * kSymbolCount - 1; // 627
const uint16_t kRootNode = kNodeCount - 1;        // 626
const uint16_t kRebuildLimit = 0x8000;

struct AdaptiveHuffman {
  uint16_t frequency[kNodeCount + 1];
  uint16_t child[kNodeCount];
  uint16_t parent[kNodeCount + kSymbolCount];

  void reset();
  // Walks the tree from the root with one bit per step, then counts the
  // symbol: it is found in the tree as it stood before.
  unsigned decodeSymbol(BitReader &bits);
  // The walk alone: the position of the leaf that the next code leads to.
  unsigned findLeaf(BitReader &bits) const;
  // Counts a symbol, after a rebuild when the root's count has reached
  // kRebuildLimit.
  void update(unsigned symbol);
  void rebuild();

  // The two halves of a rebuild that the fast form shares with it: the
  // leaves with their counts halved, in their order, at positions 0 to 313;
  // then, once every internal node has its place, the parent entries.
  void halveLeaves();
  void linkParents();
};
