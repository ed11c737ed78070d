// The page has no iconv: names are read through the tables made from the
// host's iconv at build time, so they read as sfxtool reads them.
#include "names/Charset.h"
#include "names/TableCharset.h"

std::unique_ptr<Charset> openCharset(const std::string &codePage) {
  return openTableCharset(codePage);
}
