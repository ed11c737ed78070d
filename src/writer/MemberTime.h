// The date and time sfxtool make stores for each member. A DOS date and time
// is a wall-clock reading without a zone, in steps of two seconds, from
// 1980-01-01 00:00:00 to 2107-12-31 23:59:58; a time outside that range is
// stored as the nearer end of it, odd seconds round down.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class MemberClock {
public:
  // mtime: the text of --mtime, every member's time; empty: each file's own.
  // sourceDateEpoch: the environment's SOURCE_DATE_EPOCH, null or empty when
  // it is not set. Under it, a file's time later than it is stored as it, and
  // every time is read on the clock of UTC instead of the local zone, so the
  // archive does not depend on the zone it is made in. What cannot be read
  // is appended to errors.
  MemberClock(const std::string &mtime, const char *sourceDateEpoch,
              std::vector<std::string> &errors);

  // The DOS date and time stored for a file last modified at modified.
  void dateTime(time_t modified, uint16_t &date, uint16_t &time) const;

private:
  bool utc_ = false;
  bool clamped_ = false;
  time_t latest_ = 0;
  bool fixed_ = false;
  uint16_t fixedDate_ = 0, fixedTime_ = 0;
};

// Why text is not a time --mtime takes, or empty. It takes
// "YYYY-MM-DD[ HH:MM[:SS]]" (or a T in place of the blank), stored as it
// stands; the same followed by Z or an offset (+HH:MM, +HHMM, +HH, or with
// -, optionally behind a blank), a moment, read on the clock the files'
// times are read on; or @SECONDS, a moment as seconds since 1970-01-01
// 00:00:00 UTC.
std::string mtimeFault(const std::string &text);
