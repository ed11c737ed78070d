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
#if __STDC_HOSTED__
  topStale = true;
#endif
}

template <bool kFast>
unsigned AdaptiveHuffman::decodeSymbolAs(BitReader &bits) {
  unsigned at = kRootNode, p = child[kRootNode];
  while (p < kNodeCount) {
    at = p + bits.readBit();
    p = child[at];
  }
  updateAt<kFast>(at);
  return p - kNodeCount;
}

template unsigned AdaptiveHuffman::decodeSymbolAs<false>(BitReader &);
#if __STDC_HOSTED__
template unsigned AdaptiveHuffman::decodeSymbolAs<true>(BitReader &);

void AdaptiveHuffman::buildTop() {
  __builtin_memset(topDepth, 0, sizeof topDepth);
  fillTop(child[kRootNode], 1, 0);
  fillTop(child[kRootNode] + 1, 1, 1);
  topStale = false;
}

// Marks the node at `at` and fills the entries that start with its code.
void AdaptiveHuffman::fillTop(unsigned at, unsigned depth, unsigned code) {
  topDepth[at] = (uint8_t)depth;
  topCode[at] = (uint8_t)code;
  const unsigned first = code << (kTopBits - depth);
  for (unsigned v = first; v < first + (1u << (kTopBits - depth)); v++)
    topPath[v][depth - 1] = (uint16_t)at;
  const unsigned p = child[at];
  if (p < kNodeCount && depth < kTopBits) {
    fillTop(p, depth + 1, code * 2);
    fillTop(p + 1, depth + 1, code * 2 + 1);
    return;
  }
  const uint32_t entry = p | at << 10 | depth << 20;
  for (unsigned v = first; v < first + (1u << (kTopBits - depth)); v++)
    top[v] = entry;
}

void AdaptiveHuffman::unmarkBelow(unsigned at) {
  const unsigned p = child[at];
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
void AdaptiveHuffman::retop(unsigned p, unsigned q) {
  unmarkBelow(p);
  unmarkBelow(q);
  if (topDepth[p])
    fillTop(p, topDepth[p], topCode[p]);
  if (topDepth[q])
    fillTop(q, topDepth[q], topCode[q]);
}

#endif

// The last position q at or after p + 1 whose count equals frequency[p + 1],
// which must equal frequency[p]. The fast form (host builds) compares four
// counts at a time while they lie below the sentinel; on a little-endian
// machine the lowest differing bit names the first differing count.
template <bool kFast>
static inline unsigned lastEqual(const uint16_t *frequency, unsigned p) {
  const uint16_t count = frequency[p];
  unsigned q = p + 1;
  if (kFast && kHostFastPaths) {
    const uint64_t pattern = count * 0x0001000100010001ull;
    while (q + 4 <= kNodeCount) {
      uint64_t next;
      __builtin_memcpy(&next, frequency + q + 1, 8);
      const uint64_t differ = next ^ pattern;
      if (differ)
        return q + (unsigned)__builtin_ctzll(differ) / 16;
      q += 4;
    }
  }
  while (frequency[q + 1] == count)
    q++;
  return q;
}

// Counts a symbol from its leaf up to the root. A node whose count equals its
// right neighbour's first trades places with the last node of that count, so
// that adding 1 keeps the counts in order. The exchange never involves an
// ancestor (an ancestor's count is larger) and never moves the root. The
// search for the last equal count needs no bound: the sentinel stops it.
template <bool kFast> void AdaptiveHuffman::updateAt(unsigned p) {
  if (frequency[kRootNode] >= kRebuildLimit) {
    const unsigned symbol = child[p] - kNodeCount;
    rebuildAs<kFast>();
    p = parent[kNodeCount + symbol];
  }
  do {
    if (frequency[p] == frequency[p + 1]) {
      const unsigned q = lastEqual<kFast>(frequency, p);
      const unsigned x = child[p], y = child[q];
      parent[x] = (uint16_t)q;
      parent[y] = (uint16_t)p;
      if (kFast && kHostFastPaths) {
        // The second child's entry without a branch: a leaf has none, and
        // writes to a spare entry instead.
        *(x < kNodeCount ? &parent[x + 1] : &spareParent) = (uint16_t)q;
        *(y < kNodeCount ? &parent[y + 1] : &spareParent) = (uint16_t)p;
      } else {
        if (x < kNodeCount)
          parent[x + 1] = (uint16_t)q;
        if (y < kNodeCount)
          parent[y + 1] = (uint16_t)p;
      }
      child[q] = (uint16_t)x;
      child[p] = (uint16_t)y;
#if __STDC_HOSTED__
      if (kFast && !topStale && (topDepth[p] | topDepth[q]))
        retop(p, q);
#endif
      p = q;
    }
    frequency[p]++;
#if __STDC_HOSTED__
    if (kFast && !topStale && topDepth[p]) {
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
#endif
    p = parent[p];
  } while (p != 0);
}

template void AdaptiveHuffman::updateAt<false>(unsigned);
#if __STDC_HOSTED__
template void AdaptiveHuffman::updateAt<true>(unsigned);
#endif

// Halves the leaf counts (rounding up), keeping the leaves in their order at
// positions 0 to 313, then forms the internal nodes pair by pair, inserting
// each behind the last node whose count is at most its own, as an insertion
// sort would. The pair a node is formed from always lies below its insertion
// point, so every pair is taken from its final place.
//
// The halved leaves stay in rising order, and the internal nodes come out in
// rising order too (each is the sum of the next pair of an ordered list), so
// the insertion sort amounts to a merge of the two: the fast form merges
// directly, taking a leaf before an internal node of the same count, and an
// internal node only once both of its children have their places.
template <bool kFast> void AdaptiveHuffman::rebuildAs() {
  uint16_t j = 0;
  for (uint16_t p = 0; p < kNodeCount; p++) {
    if (child[p] >= kNodeCount) {
      frequency[j] = (uint16_t)((frequency[p] + 1) / 2);
      child[j] = child[p];
      j++;
    }
  }
  if (kFast && kHostFastPaths) {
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
  } else {
    for (uint16_t i = 0; j < kNodeCount; j++, i += 2) {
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
  }
  for (uint16_t p = 0; p < kNodeCount; p++) {
    const uint16_t x = child[p];
    parent[x] = p;
    if (x < kNodeCount)
      parent[x + 1] = p;
  }
#if __STDC_HOSTED__
  // The fast form leaves the table fresh for the next walk; the plain form
  // does not keep it, and marks it stale.
  if (kFast)
    buildTop();
  else
    topStale = true;
#endif
}

template void AdaptiveHuffman::rebuildAs<false>();
#if __STDC_HOSTED__
template void AdaptiveHuffman::rebuildAs<true>();
#endif
