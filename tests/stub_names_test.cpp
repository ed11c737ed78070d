// The host extractors convert an archive's names as sfxtool extract does:
// every byte and every pair of bytes of CP437 and CP932 becomes the same
// component, from tables of their own (StubCodePages.inc) against the
// tool's converter; and they tell a CP932 name as the tool's automatic
// choice does.
#include <gtest/gtest.h>

#include <string>

#include "names/Charset.h"
#include "names/NameCodec.h"
#include "names/PathComponents.h"
#include "platform/host/StubNames.h"

namespace {

std::string stubComponent(StubCodePage page, const std::string &stored) {
  char out[2048];
  const size_t n =
      stubComponentTo(page, stored.data(), stored.size(), out, sizeof out);
  EXPECT_LE(n, sizeof out);
  return std::string(out, n < sizeof out ? n : sizeof out);
}

struct Page {
  const char *name;
  StubCodePage page;
};
const Page kPages[] = {{"CP437", StubCodePage::cp437},
                       {"CP932", StubCodePage::cp932}};

TEST(StubNames, TheBuildConvertsCp932) { EXPECT_TRUE(stubConvertsCp932()); }

// Alone, behind a plain letter and in front of one, so that a lead byte
// meets the end of the component, an ASCII byte and every byte behind it.
TEST(StubNames, EveryByteAndPairBecomesWhatTheToolMakes) {
  for (const Page &p : kPages) {
    SCOPED_TRACE(p.name);
    const NameCodec tool(p.name, {});
    int differences = 0;
    for (int first = 0; first < 256; first++) {
      for (int second = -1; second < 256 && differences < 5; second++) {
        std::string stored(1, (char)first);
        if (second >= 0)
          stored += (char)second;
        for (const std::string &name : {stored, "A" + stored + "Z"}) {
          const std::string want = tool.component(name);
          const std::string got = stubComponent(p.page, name);
          if (got != want) {
            ADD_FAILURE() << "bytes " << std::hex << first << " " << second
                          << ": tool " << want << ", stub " << got;
            differences++;
          }
        }
      }
    }
  }
}

// Names that no conversion lets stand as they are: dots, control
// characters, a slash behind a lead byte, and names that grow past 255
// bytes and are cut as the tool cuts them.
TEST(StubNames, NamesTheToolRewritesAreRewrittenAlike) {
  const std::string longCp437(200, '\x82');   // é: two bytes each
  const std::string longEscapes(100, '\xFF'); // CP932: \xFF each
  const std::string longPairs(120, '\x88');   // no pair: \x88 each
  const char *const kNames[] = {
      ".", "..", ".\x01", "\x01.", "\x7F", "\x82/A.TXT", "A\x1B[2J.TXT",
  };
  std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  for (const std::string &start : {longCp437, longEscapes, longPairs}) {
    names.push_back(start);
    names.push_back(start + ".TXT");
    names.push_back(start + ".a-very-long-extension");
    names.push_back("A" + start + "\x83\x5C.TXT");
  }
  for (const Page &p : kPages) {
    const NameCodec tool(p.name, {});
    for (const std::string &name : names) {
      const std::string want = tool.component(name);
      EXPECT_EQ(stubComponent(p.page, name), want) << p.name << " " << want;
      EXPECT_LE(stubComponent(p.page, name).size(), 255u);
    }
  }
}

// A name reads as CP932 when each of its components converts without a
// fault, the separators found by the two-byte rule.
TEST(StubNames, TellsCp932AsTheToolDoes) {
  const std::unique_ptr<Charset> cp932 = openCharset("CP932");
  ASSERT_TRUE(cp932);
  auto toolReads = [&](const std::string &name) {
    bool clean = true;
    mapComponents(
        name, [&](const std::string &c) { return cp932->toUtf8(c, &clean); },
        '/');
    return clean;
  };
  int differences = 0;
  for (int first = 0; first < 256; first++)
    for (int second = -1; second < 256 && differences < 5; second++) {
      std::string stored(1, (char)first);
      if (second >= 0)
        stored += (char)second;
      for (const std::string &name :
           {stored, "D\\" + stored, stored + "\\X", stored + "Z"}) {
        const bool stub = stubReadsAsCp932(
            reinterpret_cast<const uint8_t *>(name.data()), name.size());
        if (stub != toolReads(name)) {
          ADD_FAILURE() << "bytes " << std::hex << first << " " << second
                        << ": the stub says " << stub;
          differences++;
        }
      }
    }
}

} // namespace
