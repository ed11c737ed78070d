#include "encode/Method1Encoder.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "encode/SymbolWriter.h"

const uint8_t kPositionCodeBits[64] = {
    9,  10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {

const unsigned kWindowSize = 4096;
const unsigned kSpaces = kPresetSpaces;

// The input as the decoder's window sees it: 60 spaces, then the data.
// Stream positions count from the first space. Near the start the bytes come
// from a copy with the spaces in front; further on, where no match can reach
// back to the spaces, straight from the data.
class Source {
public:
  Source(const uint8_t *data, size_t size) : data_(data), end_(kSpaces + size) {
    memset(head_, ' ', kSpaces);
    memcpy(head_ + kSpaces, data, std::min(size, sizeof head_ - kSpaces));
  }
  size_t end() const { return end_; }
  // The bytes at pos and after, for comparisons that start at or behind
  // `from` and reach at most 60 bytes beyond it.
  const uint8_t *at(size_t pos, size_t from) const {
    return from < kHeadEnd ? head_ + pos : data_ + (pos - kSpaces);
  }

private:
  // Positions below this one compare inside head_: any match from there
  // reaches at most 4096 back and 60 ahead.
  static const size_t kHeadEnd = kWindowSize + 2 * kSpaces;
  const uint8_t *data_;
  size_t end_;
  uint8_t head_[kHeadEnd + 64];
};

struct Match {
  unsigned length;
  unsigned distance;
};

// Hash chains over the last 4096 positions: head_ by the hash of 3 bytes,
// prev_ by position; a chain ends where it leaves the window.
class MatchFinder {
public:
  explicit MatchFinder(const Source &src) : src_(src) {
    std::fill(head_, head_ + kHashSize, kNone);
  }

  void insert(size_t pos) {
    if (pos + kMinMatch > src_.end())
      return;
    const unsigned h = hash(src_.at(pos, pos));
    prev_[pos & kPrevMask] = head_[h];
    head_[h] = (int64_t)pos;
  }

  // The longest match at pos (nearest first among equals), looking at up to
  // `chain` earlier positions; stops at `nice` bytes.
  Match longest(size_t pos, unsigned chain, unsigned nice) const {
    Match best = {0, 0};
    const unsigned limit = maxLength(pos);
    if (limit < kMinMatch)
      return best;
    nice = std::min(nice, limit);
    const uint8_t *cur = src_.at(pos, pos);
    for (int64_t cand = first(pos); cand != kNone && chain--;
         cand = next(pos, cand)) {
      const uint8_t *p = src_.at((size_t)cand, pos);
      if (p[best.length] != cur[best.length] || p[0] != cur[0])
        continue;
      const unsigned len = common(p, cur, limit);
      if (len > best.length) {
        best = {len, (unsigned)(pos - (size_t)cand)};
        if (len >= nice)
          break;
      }
    }
    return best;
  }

  // Every match at pos that is longer than all nearer ones, nearest first:
  // for each length, the nearest distance that gives it.
  unsigned all(size_t pos, unsigned chain, Match *out) const {
    unsigned n = 0, bestLength = kMinMatch - 1;
    const unsigned limit = maxLength(pos);
    if (limit < kMinMatch)
      return 0;
    const uint8_t *cur = src_.at(pos, pos);
    for (int64_t cand = first(pos); cand != kNone && chain--;
         cand = next(pos, cand)) {
      const uint8_t *p = src_.at((size_t)cand, pos);
      if (p[bestLength] != cur[bestLength])
        continue;
      const unsigned len = common(p, cur, limit);
      if (len > bestLength) {
        bestLength = len;
        out[n++] = {len, (unsigned)(pos - (size_t)cand)};
        if (len == limit)
          break;
      }
    }
    return n;
  }

private:
  static const unsigned kHashBits = 15;
  static const unsigned kHashSize = 1u << kHashBits;
  static const unsigned kPrevMask = 2 * kWindowSize - 1;
  static constexpr int64_t kNone = -1;
  const Source &src_;
  int64_t head_[kHashSize];
  int64_t prev_[kPrevMask + 1];

  static unsigned hash(const uint8_t *p) {
    const uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  unsigned maxLength(size_t pos) const {
    return (unsigned)std::min<size_t>(kMaxMatch, src_.end() - pos);
  }
  int64_t first(size_t pos) const { return inWindow(pos, head_[hashAt(pos)]); }
  int64_t next(size_t pos, int64_t cand) const {
    return inWindow(pos, prev_[cand & kPrevMask]);
  }
  unsigned hashAt(size_t pos) const { return hash(src_.at(pos, pos)); }
  static int64_t inWindow(size_t pos, int64_t cand) {
    return cand != kNone && (int64_t)pos - cand <= (int64_t)kWindowSize ? cand
                                                                        : kNone;
  }
  static unsigned common(const uint8_t *a, const uint8_t *b, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, a + n, 8);
      memcpy(&y, b + n, 8);
      if (x != y)
        return n + (unsigned)(__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n])
      n++;
    return n;
  }
};

// Code lengths of the adaptive code, refreshed every so many symbols; what
// the parsers price literals and matches with.
struct Prices {
  uint8_t lengths[kSymbolCount];
  unsigned untilRefresh = 0;

  void refresh(const SymbolWriter &w) {
    if (untilRefresh-- == 0) {
      w.codeLengths(lengths);
      untilRefresh = 128;
    }
  }
  unsigned literal(uint8_t b) const { return lengths[b]; }
  unsigned match(unsigned length, unsigned distance) const {
    return lengths[kFirstMatchSymbol + length - kMinMatch] +
           kPositionCodeBits[(distance - 1) >> 6];
  }
};

struct Settings {
  unsigned chain; // earlier positions looked at per search
  unsigned nice;  // a match this long is taken at once
  bool lazy;
};

// Greedy or lazy parse. A match is taken only when it costs less than its
// bytes as literals; a lazy parse also puts it off by one byte when the
// match at the next byte, with a literal in front, covers the same ground
// for less.
void greedyOrLazy(const Source &src, MatchFinder &finder, SymbolWriter &w,
                  const Settings &s) {
  Prices prices;
  auto literalsCost = [&](size_t pos, unsigned n) {
    unsigned bits = 0;
    const uint8_t *lit = src.at(pos, pos);
    for (unsigned k = 0; k < n; k++)
      bits += prices.literal(lit[k]);
    return bits;
  };
  size_t pos = kSpaces;
  Match pending = {0, 0};
  bool havePending = false;
  while (pos < src.end()) {
    prices.refresh(w);
    Match m = havePending ? pending : finder.longest(pos, s.chain, s.nice);
    havePending = false;
    finder.insert(pos);
    if (m.length >= kMinMatch &&
        prices.match(m.length, m.distance) >= literalsCost(pos, m.length))
      m.length = 0;
    if (m.length >= kMinMatch && s.lazy && m.length < s.nice &&
        pos + 1 < src.end()) {
      Match n = finder.longest(pos + 1, s.chain, s.nice);
      if (n.length > m.length) {
        // Both ways cover pos .. pos + n.length; the shorter one covers
        // the rest with literals.
        const unsigned now =
            prices.match(m.length, m.distance) +
            literalsCost(pos + m.length, n.length + 1 - m.length);
        const unsigned later = prices.literal(*src.at(pos, pos)) +
                               prices.match(n.length, n.distance);
        if (later < now) {
          w.literal(*src.at(pos, pos));
          pos++;
          pending = n;
          havePending = true;
          continue;
        }
      }
    }
    if (m.length >= kMinMatch) {
      w.match(m.length, m.distance);
      for (size_t k = 1; k < m.length; k++)
        finder.insert(pos + k);
      pos += m.length;
    } else {
      w.literal(*src.at(pos, pos));
      pos++;
    }
  }
}

// Cost-based parse, one block at a time: the cheapest way through the block
// by the code lengths at its start, then once more by the lengths the code
// reached while a copy of the writer wrote that first parse.
void costBased(const Source &src, MatchFinder &finder, SymbolWriter &w,
               unsigned chain) {
  const size_t kBlock = 4096;
  std::vector<Match> matches(kBlock * (kMaxMatch - kMinMatch + 1));
  std::vector<unsigned> matchCount(kBlock);
  std::vector<uint32_t> cost(kBlock + 1);
  std::vector<Match> step(kBlock + 1); // how each position is reached
  std::vector<Match> parse;
  std::vector<uint8_t> scratch;
  std::vector<uint8_t> bytes(kBlock);
  float price[kSymbolCount];

  size_t start = kSpaces;
  while (start < src.end()) {
    const size_t n = std::min(kBlock, src.end() - start);
    for (size_t i = 0; i < n; i++)
      bytes[i] = *src.at(start + i, start + i);
    // Matches of each position; none may run past the block.
    for (size_t i = 0; i < n; i++) {
      Match *m = &matches[i * (kMaxMatch - kMinMatch + 1)];
      unsigned count = finder.all(start + i, chain, m);
      finder.insert(start + i);
      // Cut the first match that runs past the block to the block's end,
      // unless a nearer one already reaches it.
      const unsigned cap = (unsigned)(n - i);
      unsigned k = 0;
      while (k < count && m[k].length <= cap)
        k++;
      if (k < count && cap >= kMinMatch && (k == 0 || m[k - 1].length < cap))
        m[k++].length = cap;
      matchCount[i] = std::min(count, k);
    }
    uint8_t lengths[kSymbolCount];
    w.codeLengths(lengths);
    for (unsigned s = 0; s < kSymbolCount; s++)
      price[s] = lengths[s];
    for (int pass = 0; pass < 2; pass++) {
      // Shortest path in 1/16 bits.
      const float kScale = 16;
      cost[0] = 0;
      std::fill(cost.begin() + 1, cost.begin() + n + 1, UINT32_MAX);
      for (size_t i = 0; i < n; i++) {
        const uint32_t here = cost[i];
        const uint32_t viaLiteral = here + (uint32_t)(price[bytes[i]] * kScale);
        if (viaLiteral < cost[i + 1]) {
          cost[i + 1] = viaLiteral;
          step[i + 1] = {1, 0};
        }
        const Match *m = &matches[i * (kMaxMatch - kMinMatch + 1)];
        unsigned length = kMinMatch;
        for (unsigned k = 0; k < matchCount[i]; k++) {
          const uint32_t positionCost =
              kPositionCodeBits[(m[k].distance - 1) >> 6] * (uint32_t)kScale;
          for (; length <= m[k].length; length++) {
            const uint32_t c =
                here + positionCost +
                (uint32_t)(price[kFirstMatchSymbol + length - kMinMatch] *
                           kScale);
            if (c < cost[i + length]) {
              cost[i + length] = c;
              step[i + length] = {length, m[k].distance};
            }
          }
        }
      }
      parse.clear();
      for (size_t i = n; i > 0; i -= step[i].length)
        parse.push_back(step[i]);
      std::reverse(parse.begin(), parse.end());
      if (pass == 1)
        break;
      // Price each symbol by the mean of its code lengths over the block as
      // a trial writer sees them.
      SymbolWriter trial(scratch);
      trial.tree = w.tree;
      float sum[kSymbolCount] = {};
      unsigned samples = 0;
      size_t at = 0;
      for (size_t k = 0; k < parse.size(); k++) {
        if (k % 64 == 0) {
          trial.codeLengths(lengths);
          for (unsigned s = 0; s < kSymbolCount; s++)
            sum[s] += lengths[s];
          samples++;
        }
        if (parse[k].length == 1)
          trial.tree.update(bytes[at]);
        else
          trial.tree.update(kFirstMatchSymbol + parse[k].length - kMinMatch);
        at += parse[k].length;
      }
      for (unsigned s = 0; s < kSymbolCount; s++)
        price[s] = sum[s] / (float)samples;
    }
    size_t at = 0;
    for (const Match &m : parse) {
      if (m.length == 1)
        w.literal(bytes[at]);
      else
        w.match(m.length, m.distance);
      at += m.length;
    }
    start += n;
  }
}

} // namespace

std::vector<uint8_t> encodeMethod1(const uint8_t *data, size_t size,
                                   int level) {
  std::vector<uint8_t> out;
  if (size == 0)
    return out;
  out.reserve(size / 2 + 16);
  // Large tables live on the heap: Source holds a 4 KB copy, MatchFinder
  // 320 KB of chains.
  std::unique_ptr<Source> src(new Source(data, size));
  std::unique_ptr<MatchFinder> finder(new MatchFinder(*src));
  std::unique_ptr<SymbolWriter> w(new SymbolWriter(out));
  // The spaces are in the window before the first byte.
  for (size_t pos = 0; pos < kSpaces; pos++)
    finder->insert(pos);
  if (level <= kFastLevel)
    greedyOrLazy(*src, *finder, *w, {8, 32, false});
  else if (level == kDefaultLevel)
    greedyOrLazy(*src, *finder, *w, {48, kMaxMatch, true});
  else
    costBased(*src, *finder, *w, 256);
  w->finish();
  return out;
}
