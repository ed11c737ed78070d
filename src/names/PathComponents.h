// The components of a DOS path, found on its bytes exactly where the
// extractor finds them.
#pragma once

#include <functional>
#include <string>

// Passes each component of a DOS path through convert; every separator
// becomes separatorAs, or stays as it is when separatorAs is 0. With
// twoByteRule, a separator is one only where the extractor sees one: the
// byte behind a lead byte belongs to its two-byte character. Without it
// (names in UTF-8) every backslash and slash separates.
std::string
mapComponents(const std::string &path,
              const std::function<std::string(const std::string &)> &convert,
              char separatorAs, bool twoByteRule = true);

// The last component of a host path; slashes at its end are not part of it.
std::string baseName(std::string path);
