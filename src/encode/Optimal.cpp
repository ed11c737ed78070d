#include "encode/Optimal.h"

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "archive/Method1Format.h"
#include "decode/AdaptiveHuffman.h"
#include "encode/MatchTree.h"
#include "encode/ParseTypes.h"

namespace {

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

// A match the parse takes whole, passing over the positions it covers: one
// of the greatest length whose position has the shortest code (at most 64
// bytes back), as every position of a run or of a short repeated pattern
// has. Ordinary data keeps its full parse nearly everywhere.
inline bool takenWhole(const Match &m) {
  return m.length == kMaxMatch && positionUpper(m.distance) == 0;
}

// The matches of one block: those of position start + i are
// matches[firstMatch[i] .. firstMatch[i + 1] - 1].
struct Block {
  uint64_t start = 0;
  size_t n = 0;
  std::vector<uint32_t> firstMatch;
  std::vector<Match> matches;
};

// Gathers every match the tree reports in the block at start. Matches are
// cut at the block's end, so each block's parse stands alone.
void collect(Source &src, MatchTree &tree, size_t blockSize, uint64_t start,
             Block &b) {
  const unsigned kMaxMatches = kMaxMatch - kMinMatch + 1;
  src.fill(start + blockSize);
  b.start = start;
  b.n = (size_t)std::min<uint64_t>(blockSize, src.end() - start);
  b.firstMatch.resize(b.n + 1);
  b.matches.clear();
  // The positions a match of the greatest length covers, which the parse
  // passes over (see Optimal::code), need no matches; they still go into
  // the tree.
  size_t covered = 0;
  for (size_t i = 0; i < b.n; i++) {
    b.firstMatch[i] = (uint32_t)b.matches.size();
    if (i < covered) {
      tree.insert(start + i);
      continue;
    }
    Match m[kMaxMatches];
    unsigned count = tree.findAndInsert(start + i, m);
    // Cut the first match that runs past the block to its end; longer
    // ones are dropped.
    const unsigned room = (unsigned)(b.n - i);
    for (unsigned k = 0; k < count; k++) {
      if (m[k].length >= room) {
        m[k].length = room;
        count = room >= kMinMatch ? k + 1 : 0;
        break;
      }
    }
    if (count && takenWhole(m[count - 1]))
      covered = i + kMaxMatch;
    b.matches.insert(b.matches.end(), m, m + count);
  }
  b.firstMatch[b.n] = (uint32_t)b.matches.size();
}

// The cheapest parse of each block by its prices: a shortest path over the
// block's positions, where a literal leads one position on and every match
// the tree reports, and every shorter length of it, leads as far as its
// length. The first pass prices symbols by the code lengths at the block's
// start; each further pass by the mean code lengths that the code went
// through while a trial copy of it coded the pass before.
//
// A match that takenWhole names is taken as it stands: the positions it
// covers start no step of their own, and the path goes on from its end.
// Runs and short repeated patterns are so parsed in one step per 60 bytes
// instead of 58 per byte, and their matches are gathered only where the
// parse stops.
class Optimal {
public:
  Optimal(const Source &src, SymbolWriter &w, const OptimalSettings &s)
      : src_(src), w_(w), s_(s), cost_(s.block + 1), step_(s.block + 1) {}

  void code(const Block &b) {
    const size_t n = b.n;
    w_.codeLengths(codeLengths_);
    for (unsigned k = 0; k < kSymbolCount; k++)
      lengths_[k] = codeLengths_[k];
    for (unsigned pass = 0;; pass++) {
      prices_.setFromLengths(lengths_);
      cost_[0] = 0;
      std::fill(cost_.begin() + 1, cost_.begin() + n + 1, UINT32_MAX);
      for (size_t i = 0; i < n; i++) {
        const uint32_t here = cost_[i];
        const uint32_t first = b.firstMatch[i], last = b.firstMatch[i + 1];
        if (last > first && takenWhole(b.matches[last - 1])) {
          // Its end is reached from here, or by a step from before that
          // ends inside it and goes on by the same distance: nothing else
          // reaches that far.
          const Match m = b.matches[last - 1];
          const size_t end = i + kMaxMatch;
          uint32_t best = here + prices_.match(m.length, m.distance);
          step_[end] = m;
          for (size_t j = i + 1; j + kMinMatch <= end; j++) {
            if (cost_[j] == UINT32_MAX)
              continue;
            const unsigned length = (unsigned)(end - j);
            const uint32_t c = cost_[j] + prices_.match(length, m.distance);
            if (c < best) {
              best = c;
              step_[end] = {length, m.distance};
            }
          }
          cost_[end] = best;
          i = end - 1;
          continue;
        }
        const uint32_t viaLiteral =
            here + prices_.symbol[src_.byte(b.start + i)];
        if (viaLiteral < cost_[i + 1]) {
          cost_[i + 1] = viaLiteral;
          step_[i + 1] = {1, 0};
        }
        unsigned length = kMinMatch;
        for (uint32_t k = first; k < last; k++) {
          const Match m = b.matches[k];
          const uint32_t base =
              here + prices_.position[positionUpper(m.distance)];
          const uint32_t *lengthPrice =
              prices_.symbol + kFirstMatchSymbol - kMinMatch;
          for (; length <= m.length; length++) {
            const uint32_t c = base + lengthPrice[length];
            if (c < cost_[i + length]) {
              cost_[i + length] = c;
              step_[i + length] = {length, m.distance};
            }
          }
        }
      }
      parse_.clear();
      for (size_t i = n; i > 0; i -= step_[i].length)
        parse_.push_back(step_[i]);
      std::reverse(parse_.begin(), parse_.end());
      if (pass + 1 == s_.passes)
        break;
      // Code the parse with a trial copy of the code, sampling every
      // symbol's code length every 64 symbols.
      AdaptiveHuffman trial = w_.coder.tree;
      float sum[kSymbolCount] = {};
      unsigned samples = 0;
      uint64_t at = b.start;
      for (size_t k = 0; k < parse_.size(); k++) {
        if (k % 64 == 0) {
          codeLengthsOf(trial, codeLengths_);
          for (unsigned j = 0; j < kSymbolCount; j++)
            sum[j] += codeLengths_[j];
          samples++;
        }
        trial.update(parse_[k].length == 1
                         ? src_.byte(at)
                         : kFirstMatchSymbol + parse_[k].length - kMinMatch);
        at += parse_[k].length;
      }
      for (unsigned j = 0; j < kSymbolCount; j++)
        lengths_[j] = sum[j] / (float)samples;
    }
    uint64_t at = b.start;
    for (const Match &m : parse_) {
      if (m.length == 1)
        w_.literal(src_.byte(at));
      else
        w_.match(m.length, m.distance);
      at += m.length;
    }
  }

private:
  const Source &src_;
  SymbolWriter &w_;
  const OptimalSettings s_;
  std::vector<uint32_t> cost_;
  std::vector<Match> step_; // the last step into each position
  std::vector<Match> parse_;
  ParsePrices prices_;
  float lengths_[kSymbolCount];
  uint8_t codeLengths_[kSymbolCount];
};

} // namespace

void optimalParse(Source &src, SharedCount &consumed, SymbolWriter &w,
                  const OptimalSettings &s, ThreadBudget *budget) {
  std::unique_ptr<MatchTree> tree(new MatchTree(src, 48));
  std::unique_ptr<Optimal> coder(new Optimal(src, w, s));
  const unsigned kBlocks = 3;
  Block blocks[kBlocks];
  src.fill(0);
  // The spaces are in the window before the first byte.
  for (uint64_t pos = 0; pos < kPresetSpaces; pos++)
    tree->insert(pos);
  uint64_t start = kPresetSpaces;
  for (; w.wanted && src.fill(start); start += blocks[0].n) {
    if (worthALead(src, start, budget)) {
      SharedCount done; // blocks gathered below this position
      Borrowed lead(*budget);
      lead.failed = [&] { done.abandon(); };
      // However the coder leaves, the thread ahead stops waiting for it.
      struct Leave {
        SharedCount &consumed;
        ~Leave() { consumed.abandon(); }
      } leave{consumed};
      MatchTree *t = tree.get();
      lead.start([&, t, start] {
        uint64_t at = start;
        for (unsigned j = 0; at < src.end(); j++) {
          // The block that held this place must have been coded.
          Block &b = blocks[j % kBlocks];
          consumed.waitFor(b.start + b.n);
          collect(src, *t, s.block, at, b);
          at += b.n;
          done.raise(at);
        }
        done.raise(UINT64_MAX);
      });
      try {
        for (unsigned j = 0; w.wanted; j++) {
          if (done.waitFor(start + 1) == UINT64_MAX && start >= src.end())
            break;
          coder->code(blocks[j % kBlocks]);
          start += blocks[j % kBlocks].n;
          consumed.raise(start);
        }
      } catch (const Abandoned &) {
        lead.rethrow();
      }
      return;
    }
    collect(src, *tree, s.block, start, blocks[0]);
    coder->code(blocks[0]);
    consumed.raise(start + blocks[0].n);
  }
}
