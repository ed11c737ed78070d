#include "writer/MemberTime.h"

#include <algorithm>
#include <limits>

#include "archive/DosDateTime.h"

namespace {

// A time as --mtime gives it: a moment, or a date and time as they stand.
struct GivenTime {
  bool moment = false;
  time_t seconds = 0;  // the moment
  struct tm fields {}; // the date and time as they stand
};

// A whole number of seconds, optionally negative, filling the text from at
// to its end, within time_t's range.
bool readSeconds(const std::string &text, size_t at, time_t &value) {
  const bool negative = at < text.size() && text[at] == '-';
  if (negative)
    at++;
  if (at == text.size())
    return false;
  const time_t limit = std::numeric_limits<time_t>::max();
  time_t v = 0;
  for (; at < text.size(); at++) {
    const char c = text[at];
    if (c < '0' || c > '9' || v > (limit - (c - '0')) / 10)
      return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Exactly n digits at text[at], at moved past them.
bool readDigits(const std::string &text, size_t &at, int n, int &value) {
  value = 0;
  for (int i = 0; i < n; i++, at++) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
      return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

bool readChar(const std::string &text, size_t &at, char c) {
  if (at >= text.size() || text[at] != c)
    return false;
  at++;
  return true;
}

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A zone behind the time: Z, or +HH:MM, +HHMM, +HH and the same with -, as
// the seconds east of UTC; optionally behind one blank.
bool readZone(const std::string &text, size_t &at, long &east) {
  if (at < text.size() && text[at] == ' ')
    at++;
  if (readChar(text, at, 'Z')) {
    east = 0;
    return true;
  }
  if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
    return false;
  const int sign = text[at++] == '-' ? -1 : 1;
  int hours, minutes = 0;
  if (!readDigits(text, at, 2, hours) || hours > 23)
    return false;
  if (at < text.size()) {
    readChar(text, at, ':');
    if (!readDigits(text, at, 2, minutes) || minutes > 59)
      return false;
  }
  east = sign * (hours * 3600L + minutes * 60L);
  return true;
}

bool readTime(const std::string &text, GivenTime &out) {
  if (!text.empty() && text[0] == '@') {
    out.moment = true;
    return readSeconds(text, 1, out.seconds);
  }
  struct tm &t = out.fields;
  size_t at = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, at, 4, year) || !readChar(text, at, '-') ||
      !readDigits(text, at, 2, month) || !readChar(text, at, '-') ||
      !readDigits(text, at, 2, day) || month < 1 || month > 12 || day < 1 ||
      day > daysIn(year, month))
    return false;
  if (at < text.size()) {
    if (text[at] != ' ' && text[at] != 'T')
      return false;
    at++;
    if (!readDigits(text, at, 2, hour) || !readChar(text, at, ':') ||
        !readDigits(text, at, 2, minute) || hour > 23 || minute > 59)
      return false;
    if (readChar(text, at, ':') &&
        (!readDigits(text, at, 2, second) || second > 59))
      return false;
  }
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  if (at == text.size())
    return true;
  long east;
  if (!readZone(text, at, east) || at != text.size())
    return false;
  out.moment = true;
  out.seconds = timegm(&t) - east;
  return true;
}

// A date and time as they stand, clamped to what DOS holds.
void dosFields(const struct tm &t, uint16_t &date, uint16_t &time) {
  const long year = t.tm_year + 1900L;
  DosDateTime d;
  if (year < 1980)
    d = {1980, 1, 1, 0, 0, 0};
  else if (year > 2107)
    d = {2107, 12, 31, 23, 59, 58};
  else
    d = {(uint16_t)year,     (uint8_t)(t.tm_mon + 1),
         (uint8_t)t.tm_mday, (uint8_t)t.tm_hour,
         (uint8_t)t.tm_min,  (uint8_t)std::min(t.tm_sec, 59)};
  packDosDateTime(d, &date, &time);
}

// A moment on the clock of UTC or of the local zone.
void dosFields(time_t when, bool utc, uint16_t &date, uint16_t &time) {
  struct tm t {};
  if (!(utc ? gmtime_r(&when, &t) : localtime_r(&when, &t)))
    // Only a year beyond int's range fails.
    t.tm_year = when < 0 ? -1900 : 9999 - 1900;
  dosFields(t, date, time);
}

} // namespace

std::string mtimeFault(const std::string &text) {
  GivenTime given;
  if (readTime(text, given))
    return std::string();
  return "not a time: \"" + text +
         "\" (YYYY-MM-DD HH:MM:SS, optionally with Z or +HH:MM, or @SECONDS)";
}

MemberClock::MemberClock(const std::string &mtime, const char *sourceDateEpoch,
                         std::vector<std::string> &errors) {
  if (sourceDateEpoch && *sourceDateEpoch) {
    if (readSeconds(sourceDateEpoch, 0, latest_))
      utc_ = clamped_ = true;
    else
      errors.push_back(std::string("SOURCE_DATE_EPOCH is not a whole number "
                                   "of seconds since 1970: \"") +
                       sourceDateEpoch + "\"");
  }
  if (mtime.empty())
    return;
  GivenTime given;
  if (!readTime(mtime, given)) {
    errors.push_back("--mtime: " + mtimeFault(mtime));
    return;
  }
  fixed_ = true;
  if (given.moment)
    dosFields(given.seconds, utc_, fixedDate_, fixedTime_);
  else
    dosFields(given.fields, fixedDate_, fixedTime_);
}

void MemberClock::dateTime(time_t modified, uint16_t &date,
                           uint16_t &time) const {
  if (fixed_) {
    date = fixedDate_;
    time = fixedTime_;
    return;
  }
  dosFields(clamped_ ? std::min(modified, latest_) : modified, utc_, date,
            time);
}
