// sfxtool's exit statuses, one value for each outcome a script may want to
// tell apart. sfxtool(1) lists them under EXIT STATUS; keep the two alike.
#pragma once

enum ExitStatus : int {
  exitSuccess = 0,    // the command did all it was asked
  exitFailure = 1,    // anything else: a write failed, a disk filled up
  exitUsage = 2,      // the command line is wrong; nothing was done
  exitNoArchive = 3,  // a file cannot be opened or holds no archive
  exitDamaged = 4,    // an archive or a member is damaged or cut short
  exitNoMatch = 5,    // no member matched the names or patterns given
  exitIncomplete = 6, // the message's question was answered "N", so the
                      // extraction did not take place
};
