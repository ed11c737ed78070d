#include "encode/ChainSearch.h"

ChainSearch::~ChainSearch() {
  if (lead_) {
    // Nothing more will be taken: a search waiting for room ends.
    consumed_.abandon();
    ahead_->taken.abandon();
    lead_.reset();
  }
}

void ChainSearch::startLead(uint64_t from) {
  lead_.reset(new Borrowed(*budget_));
  ahead_.reset(new SearchAhead());
  ahead_->lengths.store(coder_.prices.lengths);
  coder_.shared = &ahead_->lengths;
  startSearchAhead(*lead_, src_, *ahead_, s_, from);
}
