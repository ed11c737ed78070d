#include "encode/ChainSearch.h"

#include <stdint.h>

#include <memory>

#include "encode/GreedyLazy.h"
#include "encode/HashChains.h"
#include "encode/ParseTypes.h"
#include "encode/SearchAhead.h"

namespace {

// The search of a greedy or lazy parse as the coder sees it. At first it
// reads and searches itself. Once a thread is borrowed, at the start of a
// piece, that thread reads and runs the same parse ahead (SearchAhead.h)
// and hands over the match it finds at every position it visits; the coder
// takes matches from them, and searches only where its own parse strays
// from the guessed one. The longest match at a position depends on the
// input alone, so the stream does not depend on who searched.
class ChainSearch {
public:
  ChainSearch(Source &src, SharedCount &consumed, const ChainSettings &s,
              Coder &coder, ThreadBudget *budget)
      : src_(src), consumed_(consumed), s_(s), coder_(coder), budget_(budget),
        chains_(new HashChains(src)) {}
  ~ChainSearch() {
    if (lead_) {
      // Nothing more will be taken: a search waiting for room ends.
      consumed_.abandon();
      ahead_->taken.abandon();
      lead_.reset();
    }
  }

  bool more(uint64_t pos) {
    pos_ = pos;
    if (pos >> Source::kPieceBits != piece_) {
      piece_ = pos >> Source::kPieceBits;
      consumed_.raise(pos);
      if (!lead_ && worthALead(src_, pos, budget_))
        startLead(pos);
    }
    if (!lead_)
      return src_.fill(pos);
    reach(pos);
    return pos < src_.end();
  }

  // Taken into the parse's loop, where it is called at every position.
  __attribute__((always_inline)) Match operator()(uint64_t p) {
    if (lead_) {
      reach(p);
      const SearchAhead::Chunk &c =
          ahead_->chunks[chunk_ % SearchAhead::kChunks];
      for (uint64_t at = entry_ ? at_ : c.first; entry_ < c.count;) {
        const uint32_t e = c.entries[entry_];
        at += e >> SearchAhead::kDeltaShift;
        if (at > p)
          break;
        entry_++;
        at_ = at;
        if (at == p)
          return {e >> SearchAhead::kLengthShift & 63, (e & 4095) + 1};
      }
    }
    return chains_->longest(p, s_.chain, s_.nice);
  }

private:
  Source &src_;
  SharedCount &consumed_;
  const ChainSettings s_;
  Coder &coder_;
  ThreadBudget *budget_;
  std::unique_ptr<HashChains> chains_;
  uint64_t pos_ = 0, piece_ = UINT64_MAX;
  // The chunk being read, the chunks known to be handed over, the next
  // entry and the position of the one before it.
  uint64_t chunk_ = 0, closed_ = 0, entry_ = 0, at_ = 0;
  std::unique_ptr<SearchAhead> ahead_;
  std::unique_ptr<Borrowed> lead_;

  // Goes on to the chunk that holds what the search found at p.
  void reach(uint64_t p) {
    for (;;) {
      if (chunk_ >= closed_) {
        consumed_.raise(pos_);
        try {
          closed_ = ahead_->closed.waitFor(chunk_ + 1);
        } catch (const Abandoned &) {
          lead_->rethrow();
        }
      }
      if (p < ahead_->chunks[chunk_ % SearchAhead::kChunks].end)
        return;
      chunk_++;
      entry_ = 0;
      ahead_->taken.raise(chunk_);
    }
  }

  void startLead(uint64_t from) {
    lead_.reset(new Borrowed(*budget_));
    ahead_.reset(new SearchAhead());
    ahead_->lengths.store(coder_.prices.lengths);
    coder_.shared = &ahead_->lengths;
    startSearchAhead(*lead_, src_, *ahead_, s_, from);
  }
};

} // namespace

void greedyOrLazyParse(Source &src, SharedCount &consumed, SymbolWriter &w,
                       const ChainSettings &s, ThreadBudget *budget) {
  Coder coder{w, Prices()};
  ChainSearch search(src, consumed, s, coder, budget);
  greedyOrLazy(src, search, coder, s, kPresetSpaces);
}
