// Stored names through the name conversion as extraction uses it: the core
// builds the output path (directories kept, or the batch's own path), and
// each component of it between the separators the extractor sees is
// converted by NameCodec in one of the code pages of the tables
// (names/TableCharset.h), which the page and a build without iconv use, or
// in UTF-8, where every separator is one:
//
//   0     the code page: tableCharsetNames()[byte mod (their count + 1)],
//         UTF-8 past the last
//   1     bit 0 the name is taken as the auto-run batch's (batchOutputPath);
//         bit 1 directories are not kept (the name stripped to its last
//         component)
//   2     the stored name, at most kMaxName bytes
//
// After the conversion:
//   - the converted path is valid UTF-8 (no overlong form, no surrogate,
//     nothing above U+10FFFF);
//   - it has exactly as many components as the core's path, and none of them
//     is empty, "." or "..", or holds a '/', a NUL or another control
//     character (C0, DEL, C1); only the last may be empty, where the core's
//     path is empty or ends with a separator, which no file is created
//     under.
#include "FuzzSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/ByteClasses.h"
#include "names/NameCodec.h"
#include "names/PathComponents.h"
#include "names/TableCharset.h"
#include "names/Utf8.h"
#include "names/Utf8Charset.h"
#include "output/OutputPath.h"

namespace {

// The longest name a header holds: its size less the fixed bytes.
const size_t kMaxName = kMaxHeaderSize - kHeaderBytesBeforeName;

// Valid UTF-8 is taken for granted.
bool holdsControl(const std::string &text) {
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == 0x7F)
      return true;
    if (c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] <= 0x9F)
      return true;
  }
  return false;
}

std::vector<std::string> splitAtSlashes(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const std::vector<std::string> &pages = tableCharsetNames();
  FUZZ_CHECK(!pages.empty());
  const size_t pageIndex = data[0] % (pages.size() + 1);
  const bool utf8 = pageIndex == pages.size();
  const bool batch = data[1] & 1;
  const size_t length = std::min(size - 2, kMaxName);

  // A header with just the name: the core reads nothing else of it here.
  static MemberHeader header;
  std::memset(&header, 0, sizeof header);
  header.name = header.area + kNameAt;
  header.nameLength = (uint8_t)length;
  std::memcpy(header.name, data + 2, length);
  static RunOptions options;
  std::memset(&options, 0, sizeof options);
  options.keepPaths = !(data[1] & 2);
  options.namesAreUtf8 = utf8;
  const char *built = batch ? batchOutputPath(options, header)
                            : buildOutputPath(options, header);
  if (!built)
    return 0; // too long: refused
  const std::string path = built;

  const NameCodec codec =
      utf8 ? NameCodec(openUtf8Charset(), "UTF-8")
           : NameCodec(openTableCharset(pages[pageIndex]), pages[pageIndex]);
  FUZZ_CHECK(codec.twoByteRule() == !utf8);
  size_t components = 0;
  std::string lastPart;
  const std::string converted = mapComponents(
      path,
      [&](const std::string &stored) {
        components++;
        lastPart = codec.component(stored);
        return lastPart;
      },
      '/', codec.twoByteRule());
  FUZZ_CHECK(converted == codec.readable(path));

  FUZZ_CHECK(isValidUtf8(converted));
  const std::vector<std::string> parts = splitAtSlashes(converted);
  FUZZ_CHECK(parts.size() == components);
  for (size_t i = 0; i < parts.size(); i++) {
    const std::string &part = parts[i];
    if (part.empty() && i + 1 == parts.size()) {
      // No file can be made under a path that ends with a separator.
      FUZZ_CHECK(path.empty() || isSeparator((uint8_t)path.back()));
      continue;
    }
    FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    FUZZ_CHECK(part.find('/') == std::string::npos);
    FUZZ_CHECK(!holdsControl(part));
  }
  FUZZ_CHECK(parts.back() == lastPart);
  return 0;
}
