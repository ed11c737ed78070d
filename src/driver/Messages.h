// The console messages, built from fixed pieces; some print two in a row.
#pragma once

extern const char kBanner[];
extern const char kOverwrite[];
extern const char kYesNo[];
extern const char kBrokenFile[];
extern const char kWrite[];
extern const char kHeader[];
extern const char kCrcError[];
extern const char kErrorTail[];
extern const char kLineEnd[];
extern const char kPathTooLong[];
