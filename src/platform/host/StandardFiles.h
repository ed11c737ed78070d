// The standard descriptors at start-up.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, before
// anything else is opened: a closed standard input then reads as ended, and
// no file the program opens later takes the place of the console. Ends the
// process with status 1 when /dev/null cannot be opened.
void openClosedStandardFiles();
