#include "names/PathComponents.h"

#include "archive/ByteClasses.h"

std::string
mapComponents(const std::string &path,
              const std::function<std::string(const std::string &)> &convert,
              char separatorAs, bool twoByteRule) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); i++) {
    if (twoByteRule && isLeadByte((uint8_t)path[i]) && i + 1 < path.size()) {
      i++;
    } else if (isSeparator((uint8_t)path[i])) {
      out += convert(path.substr(start, i - start));
      out += separatorAs ? separatorAs : path[i];
      start = i + 1;
    }
  }
  return out + convert(path.substr(start));
}

std::string baseName(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
