// The fast forms of the adaptive code's steps; the contract is in
// AdaptiveHuffmanFast.h. Host builds only.
#include "decode/AdaptiveHuffmanFast.h"

void AdaptiveHuffmanFast::buildTop() {
  __builtin_memset(topDepth, 0, sizeof topDepth);
  fillTop(tree.child[kRootNode], 1, 0);
  fillTop(tree.child[kRootNode] + 1, 1, 1);
}

// Marks the node at `at` and fills the entries that start with its code.
void AdaptiveHuffmanFast::fillTop(unsigned at, unsigned depth, unsigned code) {
  topDepth[at] = (uint8_t)depth;
  topCode[at] = (uint8_t)code;
  const unsigned first = code << (kTopBits - depth);
  for (unsigned v = first; v < first + (1u << (kTopBits - depth)); v++)
    topPath[v][depth - 1] = (uint16_t)at;
  const unsigned p = tree.child[at];
  if (p < kNodeCount && depth < kTopBits) {
    fillTop(p, depth + 1, code * 2);
    fillTop(p + 1, depth + 1, code * 2 + 1);
    return;
  }
  const uint32_t entry = p | at << 10 | depth << 20;
  for (unsigned v = first; v < first + (1u << (kTopBits - depth)); v++)
    top[v] = entry;
}

void AdaptiveHuffmanFast::unmarkBelow(unsigned at) {
  const unsigned p = tree.child[at];
  if (p >= kNodeCount)
    return;
  for (unsigned c = p; c < p + 2; c++) {
    if (topDepth[c]) {
      topDepth[c] = 0;
      unmarkBelow(c);
    }
  }
}

// After the subtrees at p and q have been exchanged.
void AdaptiveHuffmanFast::retop(unsigned p, unsigned q) {
  unmarkBelow(p);
  unmarkBelow(q);
  if (topDepth[p])
    fillTop(p, topDepth[p], topCode[p]);
  if (topDepth[q])
    fillTop(q, topDepth[q], topCode[q]);
}

// The last position q at or after p + 1 whose count equals frequency[p + 1],
// which must equal frequency[p]. Compares four counts at a time while they
// lie below the sentinel; on a little-endian machine the lowest differing
// bit names the first differing count.
static inline unsigned lastEqual(const uint16_t *frequency, unsigned p) {
  const uint16_t count = frequency[p];
  unsigned q = p + 1;
  const uint64_t pattern = count * 0x0001000100010001ull;
  while (q + 4 <= kNodeCount) {
    uint64_t next;
    __builtin_memcpy(&next, frequency + q + 1, 8);
    const uint64_t differ = next ^ pattern;
    if (differ)
      return q + (unsigned)__builtin_ctzll(differ) / 16;
    q += 4;
  }
  while (frequency[q + 1] == count)
    q++;
  return q;
}

// The plain update's exchanges and counts (AdaptiveHuffman.cpp), with the
// table kept fresh: an exchange at a marked node refills the entries under
// it, and from a marked node the count goes up along the table's path.
void AdaptiveHuffmanFast::update(unsigned p) {
  auto &frequency = tree.frequency;
  auto &child = tree.child;
  auto &parent = tree.parent;
  if (frequency[kRootNode] >= kRebuildLimit) {
    const unsigned symbol = child[p] - kNodeCount;
    rebuild();
    p = parent[kNodeCount + symbol];
  }
  do {
    if (frequency[p] == frequency[p + 1]) {
      const unsigned q = lastEqual(frequency, p);
      const unsigned x = child[p], y = child[q];
      parent[x] = (uint16_t)q;
      parent[y] = (uint16_t)p;
      // The second child's entry without a branch: a leaf has none, and
      // writes to a spare entry instead.
      *(x < kNodeCount ? &parent[x + 1] : &spareParent) = (uint16_t)q;
      *(y < kNodeCount ? &parent[y + 1] : &spareParent) = (uint16_t)p;
      child[q] = (uint16_t)x;
      child[p] = (uint16_t)y;
      if (topDepth[p] | topDepth[q])
        retop(p, q);
      p = q;
    }
    frequency[p]++;
    if (topDepth[p]) {
      // The rest of the way is known: count up along it while no exchange
      // is due, then go on from where one is.
      const uint16_t *path = topPath[topCode[p] << (kTopBits - topDepth[p])];
      unsigned depth = topDepth[p] - 1;
#pragma GCC unroll 6
      for (; depth > 0; depth--) {
        const unsigned x = path[depth - 1];
        if (frequency[x] == frequency[x + 1])
          break;
        frequency[x]++;
      }
      if (depth == 0) {
        frequency[kRootNode]++;
        return;
      }
      p = path[depth - 1];
      continue;
    }
    p = parent[p];
  } while (p != 0);
}

// The plain rebuild's insertion sort amounts to a merge: the halved leaves
// stay in rising order, and the internal nodes come out in rising order too
// (each is the sum of the next pair of an ordered list). This merges
// directly, taking a leaf before an internal node of the same count, and an
// internal node only once both of its children have their places; the
// arrays come out the same.
void AdaptiveHuffmanFast::rebuild() {
  tree.halveLeaves();
  auto &frequency = tree.frequency;
  auto &child = tree.child;
  uint16_t leafCount[kSymbolCount], leafChild[kSymbolCount];
  __builtin_memcpy(leafCount, frequency, sizeof leafCount);
  __builtin_memcpy(leafChild, child, sizeof leafChild);
  unsigned leaf = 0, pair = 0; // next leaf; first child of the next node
  for (unsigned p = 0; p < kNodeCount; p++) {
    const bool pairPlaced = pair + 1 < p;
    const unsigned f = pairPlaced ? frequency[pair] + frequency[pair + 1] : 0;
    if (leaf < kSymbolCount && (!pairPlaced || leafCount[leaf] <= f)) {
      frequency[p] = leafCount[leaf];
      child[p] = leafChild[leaf++];
    } else {
      frequency[p] = (uint16_t)f;
      child[p] = (uint16_t)pair;
      pair += 2;
    }
  }
  tree.linkParents();
  buildTop();
}
