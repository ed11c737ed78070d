// Converted names mean to a file system exactly the components the extractor
// found in the stored bytes: no code page can turn a component into "..", a
// NUL that cuts the name short, a slash, a control character or nothing.
#include "tool_support.h"

#include <algorithm>
#include <map>
#include <set>

#include "names/NameCodec.h"
#include "names/TableCharset.h"
#include "support/PayloadBuilder.h"

using namespace tooltest;

namespace {

// Why a converted component could mean something else to a file system than
// one name in its directory; empty when it cannot.
std::string unsafeBecause(const std::string &part) {
  if (part.empty() || part == "." || part == "..")
    return "is \"" + part + "\"";
  if (part.size() > 255)
    return "is longer than a file system takes";
  for (size_t i = 0; i < part.size(); i++) {
    const unsigned char c = (unsigned char)part[i];
    if (c == '/')
      return "holds a slash";
    if (c < 0x20 || c == 0x7F ||
        (c == 0xC2 && i + 1 < part.size() &&
         (unsigned char)part[i + 1] >= 0x80 &&
         (unsigned char)part[i + 1] <= 0x9F))
      return "holds a control character";
  }
  // Valid UTF-8: iconv's own judgement, from UTF-8 to UTF-8.
  const std::unique_ptr<Charset> utf8 = openCharset("UTF-8");
  bool clean = true;
  utf8->toUtf8(part, &clean);
  return clean ? "" : "is not valid UTF-8";
}

struct ComponentCase {
  const char *codePage;
  const char *stored;
  const char *shown;
};

// The ways a code page makes more of a component than its bytes say.
const ComponentCase kComponents[] = {
    {"UTF-7", "..+AAA-", "..+AAA-"},          // two dots and a NUL
    {"UTF-7", "+AC4ALg-", "+AC4ALg-"},        // two dots
    {"UTF-7", "+AC4-", "+AC4-"},              // one dot
    {"UTF-7", "A+AC8-B", "A\\x2FB"},          // a slash
    {"UTF-7", "A+AAA-B", "A\\x00B"},          // a NUL inside
    {"UTF-7-IMAP", "..&AAA-", "..&AAA-"},     // the same, another spelling
    {"ISO-2022-JP", "\x1b(B", "\\x1B(B"},     // an escape sequence: nothing
    {"ISO-2022-JP", ".\x1b(B.", ".\\x1B(B."}, // ... between two dots
    {"CP437",
     "A\x01"
     "B",
     "A\\x01B"},                                 // a C0 control
    {"ISO-8859-1", "A\x85", "A\\xC2\\x85"},      // a C1 control
    {"CP437", "\x82t\x82", "\xC3\xA9t\xC3\xA9"}, // plain text is left alone
    {"raw", "A\x01/B", "A\x01\\x2FB"},           // raw keeps the stored bytes
};

TEST(ConvertedComponent, IsOnlyWhatItsBytesSay) {
  for (const ComponentCase &c : kComponents) {
    const NameCodec codec(c.codePage, {});
    EXPECT_EQ(codec.component(c.stored), c.shown)
        << c.codePage << " " << hexOf(c.stored);
  }
}

// A name that grows past what a file system takes is cut to fit, a hash of
// its bytes keeping apart names that start alike, its extension kept.
TEST(ConvertedComponent, LongNamesAreCutToFit) {
  const NameCodec cp437("CP437", {});
  const std::string box(122, '\xC4'); // three bytes each in UTF-8
  const std::string one = cp437.component(box + ".TXT");
  const std::string two = cp437.component(box.substr(1) + "\xC3.TXT");
  const std::string escaped = NameCodec("UTF-8", {}).component(box + ".TXT");
  for (const std::string &name : {one, two, escaped}) {
    EXPECT_EQ(unsafeBecause(name), "") << name;
    EXPECT_GE(name.size(), 240u) << name;
    EXPECT_EQ(name.substr(name.size() - 13, 1), "~") << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".TXT") << name;
  }
  EXPECT_EQ(one.substr(0, 3), "\u2500");
  EXPECT_NE(one, two);
  EXPECT_EQ(escaped.substr(0, 4), "\\xC4");
  // A name that fits is left whole.
  EXPECT_EQ(cp437.component(std::string(80, '\xC4')).size(), 240u);
}

// The climb through UTF-7 end to end: a stored part "..+AAA-" extracted
// with -x lands below the output directory under that very name.
TEST(ConvertedComponent, ExtractionStaysInTheOutputDirectory) {
  ScratchDir dir;
  const std::string archive = wrapHostArchive(
      dir,
      payloadOf("", {Member::stored("..+AAA-\\..+AAA-\\X.TXT", bytesOf("x"))}));
  mkdir((dir / "out").c_str(), 0755);
  mkdir((dir / "out/in").c_str(), 0755);
  const ProgramResult r =
      runTool({"extract", "-x", "--codepage", "UTF-7", archive, "-d", "in"},
              dir / "out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contentOf(dir / "out/in/..+AAA-/..+AAA-/X.TXT"), "x");
  EXPECT_FALSE(pathExists(dir / "X.TXT"));
  EXPECT_FALSE(pathExists(dir / "out/X.TXT"));
}

// A codec over a table converter, as the page and the names fuzz target
// open it, reads every name as the codec of the same code page by name does.
TEST(TableCodec, ReadsNamesAsTheCodePageByName) {
  std::vector<std::string> names = {"..+AAA-\\X", "\x81\\..\\K.TXT",
                                    "\x82t\x82\\\x8E\xA1", "A\x01/B\\..",
                                    "\x93\xFA\x96\x7B\\\x83\x5C"};
  for (int b = 0; b < 256; b++)
    names.push_back(std::string{'.', '.', (char)b, '\\', (char)b, 'A'});
  for (const std::string &page : tableCharsetNames()) {
    const NameCodec byName(page, {});
    const NameCodec overTable(openTableCharset(page), page);
    EXPECT_EQ(overTable.codePage(), byName.codePage());
    for (const std::string &name : names)
      EXPECT_EQ(overTable.readable(name), byName.readable(name))
          << page << " " << hexOf(name);
  }
}

// The code pages iconv knows, one name for each converter: names that
// convert the same probes alike are taken for aliases of one.
std::vector<std::string> iconvCodePages() {
  std::vector<std::string> names;
  FILE *list = popen("iconv -l", "r");
  if (!list)
    return names;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, list)) > 0;)
    text.append(buffer, n);
  pclose(list);
  std::string name;
  for (char c : text + "\n") {
    if (c == ',' || c == ' ' || c == '\n') {
      while (!name.empty() && name.back() == '/')
        name.pop_back();
      if (!name.empty())
        names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  // Every byte alone first; pairs only where that does not tell names
  // apart.
  auto probe = [](const Charset &charset, bool pairs) {
    std::string out;
    bool clean = true;
    for (int first = 0; first < 256; first++) {
      out += charset.toUtf8(std::string(1, (char)first), &clean) + '\0';
      for (char second : {'\x00', '.', 'A', '\xA1', '\xFE'})
        if (pairs)
          out +=
              charset.toUtf8(std::string{(char)first, second}, &clean) + '\0';
    }
    return out;
  };
  std::map<std::string, std::vector<std::string>> bySingles;
  for (const std::string &n : names)
    if (const std::unique_ptr<Charset> charset = openCharset(n))
      bySingles[probe(*charset, false)].push_back(n);
  std::map<std::string, std::string> byProbe;
  for (const auto &group : bySingles)
    for (const std::string &n : group.second)
      byProbe.emplace(group.second.size() == 1
                          ? group.first
                          : group.first + probe(*openCharset(n), true),
                      n);
  std::vector<std::string> pages;
  for (const auto &entry : byProbe)
    pages.push_back(entry.second);
  std::sort(pages.begin(), pages.end());
  return pages;
}

const std::vector<std::string> &codePages() {
  static const std::vector<std::string> pages = iconvCodePages();
  return pages;
}

// Every byte and every pair of bytes, alone and behind "..", as a component
// in every code page iconv knows, in eight shares that run side by side.
// Under the sanitizers, which find nothing in iconv's tables but take ten
// times as long, every byte and every fifth pair.
const int kShares = 8;
#if defined(__SANITIZE_ADDRESS__)
const int kPairStep = 5;
#else
const int kPairStep = 1;
#endif

class EveryCodePage : public ::testing::TestWithParam<int> {};

TEST_P(EveryCodePage, NoComponentLeavesItsDirectory) {
  ASSERT_GT(codePages().size(), 100u) << "iconv -l lists too few code pages";
  for (size_t i = (size_t)GetParam(); i < codePages().size(); i += kShares) {
    const NameCodec codec(codePages()[i], {});
    size_t faults = 0;
    for (int first = 0; first < 256; first++)
      for (int second = -1; second < 256;
           second += second < 0 ? 1 : kPairStep) {
        std::string bytes(1, (char)first);
        if (second >= 0)
          bytes += (char)second;
        for (const std::string &stored : {bytes, ".." + bytes}) {
          const std::string why = unsafeBecause(codec.component(stored));
          if (why.empty())
            continue;
          ADD_FAILURE() << codePages()[i] << " " << hexOf(stored) << ": "
                        << why;
          if (++faults == 5)
            FAIL() << "more left out";
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, EveryCodePage, ::testing::Range(0, kShares));

} // namespace
