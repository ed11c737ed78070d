// Where a member is written: its stored name, stripped of its directories
// unless they are kept, behind the output directory given on the command
// line.
#pragma once

#include <stdint.h>

#include "archive/MemberHeader.h"
#include "driver/CommandLine.h"
#include "platform/DosServices.h"

// The output path for a member, NUL-terminated, in options.pathBuffer behind
// the prefix; a null pointer when it would not fit.
const char *buildOutputPath(RunOptions &options, const MemberHeader &header);

// Makes every directory along path, from its second character on, and turns
// each separator into a backslash on the way. Failures are passed over.
void makeDirectories(DosServices &dos, char *path);
