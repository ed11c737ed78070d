// Text from an archive shown on a terminal: control characters, which a
// terminal would act on, are shown as visible escapes instead.
#pragma once

#include <string>

// One byte as the text "\xNN", in upper-case hex digits.
std::string byteEscape(unsigned char c);

// Every byte of a control character becomes "\xNN": C0 (0x00 to 0x1F), DEL
// (0x7F) and a C1 character in UTF-8 (0xC2 followed by 0x80 to 0x9F). With
// keepLineBreaks, carriage return, line feed and tab are kept as they are.
std::string escapeControls(const std::string &text, bool keepLineBreaks);

// A path as the tool's messages show it: control characters escaped, as in
// the names it lists.
std::string printablePath(const std::string &path);
