// The code page tables against the host's iconv: every code page the tables
// hold converts every byte, every pair of bytes and many longer texts to the
// same UTF-8, escapes and clean flag included, as sfxtool converts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include "names/Charset.h"
#include "names/NameCodec.h"
#include "names/TableCharset.h"
#include "names/Utf8Charset.h"
#include "support/Bytes.h"

namespace {

struct Converted {
  std::string text;
  bool clean = true;
};

Converted convert(const Charset &charset, const std::string &in) {
  Converted r;
  r.text = charset.toUtf8(in, &r.clean);
  return r;
}

// The bytes iconv does not convert alone: lead bytes, and bytes the code
// page does not define.
std::vector<char> unconvertedAlone(const Charset &iconv) {
  std::vector<char> bytes;
  for (int b = 0; b < 256; b++)
    if (!convert(iconv, std::string(1, (char)b)).clean)
      bytes.push_back((char)b);
  return bytes;
}

// Every byte, every pair of bytes, and texts of 3 to 8 bytes from a fixed
// seed, half of whose bytes are bytes iconv does not convert alone, so that
// pairs, broken pairs and lead bytes at the end all come up.
std::vector<std::string> textsFor(const Charset &iconv) {
  const std::vector<char> alone = unconvertedAlone(iconv);
  std::vector<std::string> texts;
  for (int first = 0; first < 256; first++) {
    texts.push_back(std::string(1, (char)first));
    for (int second = 0; second < 256; second++)
      texts.push_back(std::string{(char)first, (char)second});
  }
  std::mt19937 rng(1989);
  for (int n = 0; n < 4000; n++) {
    std::string text(3 + rng() % 6, '\0');
    for (char &c : text)
      c = !alone.empty() && rng() % 2 ? alone[rng() % alone.size()]
                                      : (char)(rng() % 256);
    texts.push_back(text);
  }
  return texts;
}

class TableCharsetPage : public ::testing::TestWithParam<std::string> {};

TEST_P(TableCharsetPage, ConvertsAsIconvDoes) {
  const std::unique_ptr<Charset> tables = openTableCharset(GetParam());
  const std::unique_ptr<Charset> iconv = openCharset(GetParam());
  ASSERT_TRUE(tables);
  ASSERT_TRUE(iconv) << "iconv does not know " << GetParam();
  size_t differences = 0;
  for (const std::string &text : textsFor(*iconv)) {
    const Converted want = convert(*iconv, text);
    const Converted got = convert(*tables, text);
    if (got.text == want.text && got.clean == want.clean)
      continue;
    ADD_FAILURE() << GetParam() << " " << hexOf(text) << ": tables give \""
                  << got.text << "\" (clean " << got.clean << "), iconv \""
                  << want.text << "\" (clean " << want.clean << ")";
    if (++differences == 10)
      FAIL() << "more differences left out";
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCharsetPage,
                         ::testing::ValuesIn(tableCharsetNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !isalnum(c); }, '_');
                           return name;
                         });

// UTF-8, which the page reads without a table, against iconv's UTF-8, as
// names are shown: every byte and pair, and longer texts full of the bytes
// that start or continue a sequence, surrogates, overlong forms and code
// points past U+10FFFF among them. glibc takes the old forms of up to six
// bytes and code points up to 0x7FFFFFFF, which no name may hold as they
// are; the names code escapes them byte by byte after either converter.
TEST(Utf8Charset, ShowsNamesAsIconvDoes) {
  const std::unique_ptr<Charset> iconv = openCharset("UTF-8");
  ASSERT_TRUE(iconv);
  std::vector<std::string> texts = textsFor(*iconv);
  for (const char *edge :
       {"\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xE0\x9F\xBF", "\xE0\xA0\x80", "\xF0\x8F\xBF\xBF",
        "\xF0\x90\x80\x80", "\xC1\xBF", "\xC2\x80", "\xF8\x88\x80\x80\x80",
        "\xE3\x83\x88", "\xE3\x83", "caf\xC3\xA9"})
    texts.push_back(edge);
  const NameCodec own("UTF-8", {});
  const NameCodec byIconv(openCharset("UTF-8"), "UTF-8");
  size_t differences = 0;
  for (const std::string &text : texts) {
    if (text.find_first_of("/\\") != std::string::npos)
      continue; // one component at a time
    const std::string want = byIconv.component(text);
    const std::string got = own.component(text);
    if (got == want)
      continue;
    ADD_FAILURE() << hexOf(text) << ": own gives \"" << got << "\", iconv \""
                  << want << "\"";
    if (++differences == 10)
      FAIL() << "more differences left out";
  }
}

// The converter itself: valid sequences kept, every other byte escaped and
// the text marked unclean; its names in any case.
TEST(Utf8Charset, KeepsValidSequencesAndEscapesTheRest) {
  const std::unique_ptr<Charset> utf8 = openUtf8Charset();
  const struct {
    std::string in, out;
    bool clean;
  } cases[] = {
      {"caf\xC3\xA9 \xE3\x83\x88\xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE3\x83\x88\xF0\x9F\x98\x80", true},
      {"\xE3\x83", "\\xE3\\x83", false},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", false},          // a surrogate
      {"\xC0\xAF", "\\xC0\\xAF", false},                   // overlong
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", false}, // past U+10FFFF
      {"\xE3z\x88", "\\xE3z\\x88", false}, // a sequence broken off
  };
  for (const auto &c : cases) {
    bool clean = true;
    EXPECT_EQ(utf8->toUtf8(c.in, &clean), c.out) << hexOf(c.in);
    EXPECT_EQ(clean, c.clean) << hexOf(c.in);
  }
  for (const char *name : {"UTF-8", "utf-8", "UTF8", "Utf8"})
    EXPECT_TRUE(isUtf8CodePage(name)) << name;
  for (const char *name : {"UTF-16", "UTF-", "CP65001", ""})
    EXPECT_FALSE(isUtf8CodePage(name)) << name;
}

// A name opens the page it names in any case, and nothing else opens.
TEST(TableCharsetNames, OpenTheirPageInAnyCaseAndNoOther) {
  const std::vector<std::string> &names = tableCharsetNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "CP437"); // what a selector offers first
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
            names.size());

  std::string everyByte;
  for (int b = 0; b < 256; b++)
    everyByte += (char)b;
  for (const std::string &name : names) {
    std::string lower = name, mixed = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    mixed[1] = (char)tolower(mixed[1]);
    const std::string want = convert(*openTableCharset(name), everyByte).text;
    for (const std::string &spelling : {lower, mixed}) {
      const std::unique_ptr<Charset> charset = openTableCharset(spelling);
      ASSERT_TRUE(charset) << spelling;
      EXPECT_EQ(convert(*charset, everyByte).text, want) << spelling;
    }
  }

  for (const char *unknown : {"", "CP43", "CP4370", "CP437 ", "UTF-8", "raw"})
    EXPECT_FALSE(openTableCharset(unknown)) << "\"" << unknown << "\"";
}

} // namespace
