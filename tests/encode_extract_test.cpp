// Compressed members made by the encoder, extracted by the whole extractor on
// the simulated DOS.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "PayloadBuilder.h"
#include "encode/Method1Encoder.h"
#include "platform/sim/SimDos.h"

namespace {

Bytes packedOf(const Bytes &data, int level) {
  return encodeMethod1(data.data(), data.size(), level);
}

// Members of every level in one archive, a stored one and an empty one
// between them: each file comes out whole with one dot per window plus one,
// and the window's leftovers from one member never leak into the next.
TEST(Method1Extraction, MembersOfEveryLevelComeOutWhole) {
  setStubInfo(kTestPayloadOffset, "FALLBACK.EXE");
  std::mt19937 rng(12);
  Bytes text;
  while (text.size() < 20000) {
    const char *w = rng() % 2 ? "window " : (rng() % 2 ? "member\r\n" : "of ");
    text.insert(text.end(), w, w + strlen(w));
  }
  Bytes noise(5000);
  for (uint8_t &b : noise)
    b = (uint8_t)rng();
  const Bytes spaces(8192, ' ');

  std::vector<Member> members = {
      Member::compressed("A.TXT", text, packedOf(text, kFastLevel)),
      Member::stored("NOISE.BIN", noise),
      Member::compressed("B.TXT", spaces, packedOf(spaces, kDefaultLevel)),
      Member::compressed("EMPTY", {}, {}),
      Member::compressed("C.BIN", noise, packedOf(noise, kBestLevel)),
  };
  SimDos dos;
  auto x = std::make_unique<Extractor>();
  dos.addFile("SFX.EXE", imageOf(payloadOf("", members)));
  ASSERT_EQ(dos.run(*x), 0) << dos.console;
  for (const Member &m : members)
    EXPECT_EQ(dos.file(m.name).data, m.data) << m.name;
  // 20000 bytes: 5 dots; stored 5000: 2; 8192: 3; empty: none; 5000: 2.
  for (const char *line : {"A.TXT .....\r\n", "NOISE.BIN ..\r\n",
                           "B.TXT ...\r\n", "EMPTY \r\n", "C.BIN ..\r\n"})
    EXPECT_NE(dos.console.find(line), std::string::npos) << line;
}

} // namespace
