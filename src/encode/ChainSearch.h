// The fast and default levels as the coder runs them: the greedy or lazy
// parse of GreedyLazy.h over a chain search. The search looks the matches
// up in hash chains (HashChains.h) until a thread is free to search ahead of
// the coder (SearchAhead.h); from then on it takes them from what that
// thread hands over, and looks up only those where the coder's parse
// strays from the one the thread guessed. The stream is the same either way.
#pragma once

#include "encode/Method1Encoder.h"
#include "encode/ParseTypes.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

// The coder's parse of the whole input, its symbols written to w; with a
// budget, a thread borrowed from it searches ahead once one is free.
void greedyOrLazyParse(Source &src, SharedCount &consumed, SymbolWriter &w,
                       const ChainSettings &s, ThreadBudget *budget);
