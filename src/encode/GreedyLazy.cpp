/*
 * The coder's greedy or lazy parse: a chain search, started at kPresetSpaces, whose symbols are
 * written to w.
 */
#include "encode/GreedyLazy.h"

#include "encode/ChainSearch.h"

void greedyOrLazyParse(Source &src, SharedCount &consumed, SymbolWriter &w,
                       const ChainSettings &s, ThreadBudget *budget) {
  Coder coder{w, Prices()};
  ChainSearch search(src, consumed, s, coder, budget);
  greedyOrLazy(src, search, coder, s, kPresetSpaces);
}
