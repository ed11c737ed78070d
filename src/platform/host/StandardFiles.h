// The standard descriptors at start-up.
#pragma once

// What stands in for a standard output or error that was closed.
enum class ClosedOutputs {
  discarded, // /dev/null for writing: what is written there goes nowhere
  refused,   // /dev/null for reading: a write fails as on a closed
             // descriptor (EBADF), so a program that checks its writes can
             // tell that nobody reads them
};

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, before
// anything else is opened: a closed standard input then reads as ended, and
// no file the program opens later takes the place of the console. Ends the
// process with status 1 when /dev/null cannot be opened.
void openClosedStandardFiles(ClosedOutputs outputs = ClosedOutputs::discarded);

// Whether descriptor fd (0, 1 or 2) was closed when openClosedStandardFiles
// opened it.
bool standardFileWasClosed(int fd);
