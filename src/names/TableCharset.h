// Charset from tables made at build time out of the host's iconv (see
// CharsetTables.h), for builds that have no iconv of their own: it converts
// every name exactly as sfxtool does on the host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "names/Charset.h"

// The converter of the code page named codePage, in upper or lower case;
// nullptr when the tables do not hold it.
std::unique_ptr<Charset> openTableCharset(const std::string &codePage);

// The code pages the tables hold, CP437 first and the others by number.
const std::vector<std::string> &tableCharsetNames();
