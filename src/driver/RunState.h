// The state of one run of the extractor, from start-up to exit: what every
// member shares, and what the command line and the payload's start give the
// run as a whole. The driver owns it.
#pragma once

#include "archive/Keyword.h"
#include "archive/MemberState.h"
#include "autorun/AutoRunBatch.h"
#include "output/RunOptions.h"

struct RunState : MemberState {
  RunOptions options;
  AutoRunKeyword keyword;
  AutoRunBatch autoRun;
};
