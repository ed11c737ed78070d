#include "decode/AdaptiveHuffman.h"

#include "decode/BitReader.h"

// The initial tree pairs the positions 2m and 2m + 1 bottom up, so symbols
// 0 to 115 get codes of 9 bits and 116 to 313 codes of 8 bits.
void AdaptiveHuffman::reset() {
  for (uint16_t s = 0; s < kSymbolCount; s++) {
    frequency[s] = 1;
    child[s] = (uint16_t)(kNodeCount + s);
    parent[kNodeCount + s] = s;
  }
  for (uint16_t j = kSymbolCount, i = 0; j < kNodeCount; j++, i += 2) {
    frequency[j] = (uint16_t)(frequency[i] + frequency[i + 1]);
    child[j] = i;
    parent[i] = parent[i + 1] = j;
  }
  frequency[kNodeCount] = 0xFFFF;
  parent[kRootNode] = 0;
}

unsigned AdaptiveHuffman::findLeaf(BitReader &bits) const {
  unsigned at = kRootNode, p = child[kRootNode];
  while (p < kNodeCount) {
    at = p + bits.readBit();
    p = child[at];
  }
  return at;
}

unsigned AdaptiveHuffman::decodeSymbol(BitReader &bits) {
  const unsigned symbol = child[findLeaf(bits)] - kNodeCount;
  update(symbol);
  return symbol;
}

// Counts a symbol from its leaf up to the root. A node whose count equals its
// right neighbour's first trades places with the last node of that count, so
// that adding 1 keeps the counts in order. The exchange never involves an
// ancestor (an ancestor's count is larger) and never moves the root. The
// search for the last equal count needs no bound: the sentinel stops it.
void AdaptiveHuffman::update(unsigned symbol) {
  if (frequency[kRootNode] >= kRebuildLimit)
    rebuild();
  unsigned p = parent[kNodeCount + symbol];
  do {
    if (frequency[p] == frequency[p + 1]) {
      const uint16_t count = frequency[p];
      unsigned q = p + 1;
      while (frequency[q + 1] == count)
        q++;
      const unsigned x = child[p], y = child[q];
      parent[x] = (uint16_t)q;
      parent[y] = (uint16_t)p;
      if (x < kNodeCount)
        parent[x + 1] = (uint16_t)q;
      if (y < kNodeCount)
        parent[y + 1] = (uint16_t)p;
      child[q] = (uint16_t)x;
      child[p] = (uint16_t)y;
      p = q;
    }
    frequency[p]++;
    p = parent[p];
  } while (p != 0);
}

void AdaptiveHuffman::halveLeaves() {
  uint16_t j = 0;
  for (uint16_t p = 0; p < kNodeCount; p++) {
    if (child[p] >= kNodeCount) {
      frequency[j] = (uint16_t)((frequency[p] + 1) / 2);
      child[j] = child[p];
      j++;
    }
  }
}

void AdaptiveHuffman::linkParents() {
  for (uint16_t p = 0; p < kNodeCount; p++) {
    const uint16_t x = child[p];
    parent[x] = p;
    if (x < kNodeCount)
      parent[x + 1] = p;
  }
}

// Halves the leaf counts (rounding up), keeping the leaves in their order at
// positions 0 to 313, then forms the internal nodes pair by pair, inserting
// each behind the last node whose count is at most its own, as an insertion
// sort would. The pair a node is formed from always lies below its insertion
// point, so every pair is taken from its final place.
void AdaptiveHuffman::rebuild() {
  halveLeaves();
  for (uint16_t i = 0, j = kSymbolCount; j < kNodeCount; j++, i += 2) {
    const uint16_t f = (uint16_t)(frequency[i] + frequency[i + 1]);
    uint16_t k = (uint16_t)(j - 1);
    while (f < frequency[k])
      k--;
    for (uint16_t m = j; m > k + 1; m--) {
      frequency[m] = frequency[m - 1];
      child[m] = child[m - 1];
    }
    frequency[k + 1] = f;
    child[k + 1] = i;
  }
  linkParents();
}
