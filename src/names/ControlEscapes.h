// Text from an archive shown on a terminal: control characters, which a
// terminal would act on, are shown as visible escapes instead.
#pragma once

#include <cstddef>
#include <string>

// One byte as the text "\xNN", in upper-case hex digits.
std::string byteEscape(unsigned char c);

// The length of the control character at text[i]: 1 for C0 (0x00 to 0x1F)
// and DEL (0x7F), 2 for a C1 character in UTF-8 (0xC2 followed by 0x80 to
// 0x9F), 0 when none stands there.
size_t controlCharacterAt(const std::string &text, size_t i);

// Every byte of a control character becomes "\xNN". With keepLineBreaks,
// carriage return, line feed and tab are kept as they are.
std::string escapeControls(const std::string &text, bool keepLineBreaks);

// A path as the tool's messages show it: control characters escaped, as in
// the names it lists.
std::string printablePath(const std::string &path);
