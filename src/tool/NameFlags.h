// How list, test and extract name and choose members: the patterns and the
// names' code page, as each of the three takes them.
#pragma once

#include <CLI/CLI.hpp>

#include "reader/MemberScan.h"

// Adds the patterns and --codepage to cmd, filling names. extract takes its
// patterns after the archive (positional); list and test, which take several
// archives, with --name. names must outlive the parse.
void addNameFlags(CLI::App &cmd, NameOptions &names, bool positional);
