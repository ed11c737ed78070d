// The best level: the cheapest parse of each block of the input by a
// shortest path over every match a binary-tree finder reports (MatchTree.h),
// priced by the code as it stands at the block's start, and again by the
// code lengths the code goes through while coding the parse before.
#pragma once

#include <stddef.h>

#include "encode/Method1Encoder.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

struct OptimalSettings {
  size_t block;    // bytes parsed at once
  unsigned passes; // parses of each block, each priced by the one before
};

// The best level, block by block: the tree's matches of a block gathered,
// then the block parsed and coded. Once a thread is borrowed, at the start
// of a block, it gathers the blocks ahead (up to two) while the coder
// parses; the parse depends on the gathered matches and on the code as it
// stands at the block's start, as before.
void optimalParse(Source &src, SharedCount &consumed, SymbolWriter &w,
                  const OptimalSettings &s, ThreadBudget *budget);
