// The code page tables against the host's iconv: every code page the tables
// hold converts every byte, every pair of bytes and many longer texts to the
// same UTF-8, escapes and clean flag included, as sfxtool converts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include "names/Charset.h"
#include "names/TableCharset.h"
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
