/*
 * Splits DOS paths into components with componentEnd and joins the converted parts, and finds a
 * host path's last component.
 */
#include "names/PathComponents.h"

#include "names/NameBytes.h"

std::string
mapComponents(const std::string &path,
              const std::function<std::string(const std::string &)> &convert,
              char separatorAs, bool twoByteRule) {
  std::string out;
  for (size_t start = 0;;) {
    const size_t end =
        componentEnd(path.data(), path.size(), start, twoByteRule);
    out += convert(path.substr(start, end - start));
    // An empty path, or one ending in a separator, still passes an empty last component: "a/"
    // gives convert("a"), the separator, then convert("").
    if (end == path.size())
      return out;
    out += separatorAs ? separatorAs : path[end];
    start = end + 1;
  }
}

std::string baseName(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
