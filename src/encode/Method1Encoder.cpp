#include "encode/Method1Encoder.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "encode/MatchTree.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

namespace {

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
    const unsigned h = hashAt(pos);
    prev_[pos & kPrevMask] = head_[h];
    head_[h] = (int64_t)pos;
  }

  // The longest match at pos (nearest first among equals), looking at up to
  // `chain` earlier positions; stops at `nice` bytes.
  Match longest(size_t pos, unsigned chain, unsigned nice) const {
    Match best = {0, 0};
    const unsigned limit = src_.maxLength(pos);
    if (limit < kMinMatch)
      return best;
    nice = std::min(nice, limit);
    const uint8_t *cur = src_.at(pos, pos);
    for (int64_t cand = first(pos); cand != kNone && chain--;
         cand = next(pos, cand)) {
      const uint8_t *p = src_.at((size_t)cand, pos);
      if (p[best.length] != cur[best.length] || p[0] != cur[0])
        continue;
      const unsigned len = Source::common(p, cur, 0, limit);
      if (len > best.length) {
        best = {len, (unsigned)(pos - (size_t)cand)};
        if (len >= nice)
          break;
      }
    }
    return best;
  }

private:
  static const unsigned kHashBits = 15;
  static const unsigned kHashSize = 1u << kHashBits;
  static const unsigned kPrevMask = 2 * kWindowSize - 1;
  static constexpr int64_t kNone = -1;
  const Source &src_;
  int64_t head_[kHashSize];
  int64_t prev_[kPrevMask + 1];

  int64_t first(size_t pos) const { return inWindow(pos, head_[hashAt(pos)]); }
  int64_t next(size_t pos, int64_t cand) const {
    return inWindow(pos, prev_[cand & kPrevMask]);
  }
  unsigned hashAt(size_t pos) const {
    return Source::hash(src_.at(pos, pos), kHashBits);
  }
  static int64_t inWindow(size_t pos, int64_t cand) {
    return cand != kNone && (int64_t)pos - cand <= (int64_t)kWindowSize ? cand
                                                                        : kNone;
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
           positionBits(positionUpper(distance));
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
  size_t pos = kPresetSpaces;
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

// Symbol prices for the parse, in 1/16 bits.
struct ParsePrices {
  static const unsigned kScale = 16;
  uint32_t symbol[kSymbolCount];
  uint32_t position[kPositionUppers]; // by the upper 6 bits

  ParsePrices() {
    for (unsigned u = 0; u < kPositionUppers; u++)
      position[u] = positionBits(u) * kScale;
  }
  void setFromLengths(const float *lengths) {
    for (unsigned s = 0; s < kSymbolCount; s++)
      symbol[s] = (uint32_t)(lengths[s] * kScale + 0.5f);
  }
  uint32_t match(unsigned length, unsigned distance) const {
    return symbol[kFirstMatchSymbol + length - kMinMatch] +
           position[positionUpper(distance)];
  }
};

struct OptimalSettings {
  size_t block;    // bytes parsed at once
  unsigned passes; // parses of each block, each priced by the one before
};

// The cheapest parse of each block by its prices: a shortest path over the
// block's positions, where a literal leads one position on and every match
// the tree reports, and every shorter length of it, leads as far as its
// length. The first pass prices symbols by the code lengths at the block's
// start; each further pass by the mean code lengths that the code went
// through while a trial copy of it coded the pass before.
//
// Matches are cut at the block's end, so each block's parse stands alone.
void optimal(const Source &src, MatchTree &finder, SymbolWriter &w,
             const OptimalSettings &s) {
  const unsigned kMaxMatches = kMaxMatch - kMinMatch + 1;
  std::vector<uint32_t> firstMatch(s.block + 1);
  std::vector<Match> matches;
  std::vector<uint32_t> cost(s.block + 1);
  std::vector<Match> step(s.block + 1); // the last step into each position
  std::vector<Match> parse;
  ParsePrices prices;
  float lengths[kSymbolCount];
  uint8_t codeLengths[kSymbolCount];

  for (size_t start = kPresetSpaces; start < src.end();) {
    const size_t n = std::min(s.block, src.end() - start);
    matches.clear();
    for (size_t i = 0; i < n; i++) {
      firstMatch[i] = (uint32_t)matches.size();
      Match m[kMaxMatches];
      unsigned count = finder.findAndInsert(start + i, m);
      // Cut the first match that runs past the block to its end; longer
      // ones are dropped.
      const unsigned room = (unsigned)(n - i);
      for (unsigned k = 0; k < count; k++) {
        if (m[k].length >= room) {
          m[k].length = room;
          count = room >= kMinMatch ? k + 1 : 0;
          break;
        }
      }
      matches.insert(matches.end(), m, m + count);
    }
    firstMatch[n] = (uint32_t)matches.size();

    w.codeLengths(codeLengths);
    for (unsigned k = 0; k < kSymbolCount; k++)
      lengths[k] = codeLengths[k];
    for (unsigned pass = 0;; pass++) {
      prices.setFromLengths(lengths);
      cost[0] = 0;
      std::fill(cost.begin() + 1, cost.begin() + n + 1, UINT32_MAX);
      for (size_t i = 0; i < n; i++) {
        const uint32_t here = cost[i];
        const uint32_t viaLiteral = here + prices.symbol[src.byte(start + i)];
        if (viaLiteral < cost[i + 1]) {
          cost[i + 1] = viaLiteral;
          step[i + 1] = {1, 0};
        }
        unsigned length = kMinMatch;
        for (uint32_t k = firstMatch[i]; k < firstMatch[i + 1]; k++) {
          const Match m = matches[k];
          const uint32_t base =
              here + prices.position[positionUpper(m.distance)];
          const uint32_t *lengthPrice =
              prices.symbol + kFirstMatchSymbol - kMinMatch;
          for (; length <= m.length; length++) {
            const uint32_t c = base + lengthPrice[length];
            if (c < cost[i + length]) {
              cost[i + length] = c;
              step[i + length] = {length, m.distance};
            }
          }
        }
      }
      parse.clear();
      for (size_t i = n; i > 0; i -= step[i].length)
        parse.push_back(step[i]);
      std::reverse(parse.begin(), parse.end());
      if (pass + 1 == s.passes)
        break;
      // Code the parse with a trial copy of the code, sampling every
      // symbol's code length every 64 symbols.
      AdaptiveHuffman trial = w.tree;
      float sum[kSymbolCount] = {};
      unsigned samples = 0;
      size_t at = start;
      for (size_t k = 0; k < parse.size(); k++) {
        if (k % 64 == 0) {
          codeLengthsOf(trial, codeLengths);
          for (unsigned j = 0; j < kSymbolCount; j++)
            sum[j] += codeLengths[j];
          samples++;
        }
        trial.update(parse[k].length == 1
                         ? src.byte(at)
                         : kFirstMatchSymbol + parse[k].length - kMinMatch);
        at += parse[k].length;
      }
      for (unsigned j = 0; j < kSymbolCount; j++)
        lengths[j] = sum[j] / (float)samples;
    }
    size_t at = start;
    for (const Match &m : parse) {
      if (m.length == 1)
        w.literal(src.byte(at));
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
  // 320 KB of chains, MatchTree 80 KB of trees.
  std::unique_ptr<Source> src(new Source(data, size));
  std::unique_ptr<MatchFinder> finder(new MatchFinder(*src));
  std::unique_ptr<SymbolWriter> w(new SymbolWriter(out));
  // The spaces are in the window before the first byte.
  for (size_t pos = 0; pos < kPresetSpaces; pos++)
    finder->insert(pos);
  if (level <= kFastLevel) {
    greedyOrLazy(*src, *finder, *w, {8, 32, false});
  } else if (level == kDefaultLevel) {
    greedyOrLazy(*src, *finder, *w, {96, kMaxMatch, true});
  } else {
    std::unique_ptr<MatchTree> tree(new MatchTree(*src, 48));
    for (size_t pos = 0; pos < kPresetSpaces; pos++)
      tree->insert(pos);
    optimal(*src, *tree, *w, {32768, 2});
  }
  w->finish();
  return out;
}
