// The small archives of tests/data are what tests/data/INDEX says they are:
// the whole extractor, on the simulated DOS, shows the console, ends with the
// exit code and leaves the files that each line describes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "GoldenData.h"
#include "HostRunner.h"
#include "PayloadBuilder.h"
#include "driver/Messages.h"
#include "platform/sim/SimDos.h"

namespace {

// One expected run of the extractor. The keys are queued in order and answer its questions one by
// one.
struct GoldenCase {
  const char *file;
  const char *tail; // the command line
  const char *keys;
  int exitCode;
  std::string console; // after the banner
  // Every file left beside the archive, with its bytes.
  std::map<std::string, Bytes> files;
  // Checked against the number of commands the run started: true means exactly one, false means
  // none.
  bool batchRun;
};

std::vector<GoldenCase> goldenCases() {
  // The expected bytes of the big and batch files are read from the golden archives' own members,
  // so they need not be written out here.
  const Bytes big = goldenMember("stored.raw", "SUB\\BIG.BIN").stored;
  const Bytes batch = goldenMember("autorun.raw", "AUTOVOXT.BAT").stored;
  // autorun.raw runs three times. Only the tail "GO" starts the batch; an empty tail or lowercase
  // "go" extracts the same files and runs nothing.
  return {
      {"stored.raw",
       "",
       "",
       0,
       "A.TXT .\r\nBIG.BIN ...\r\nEMPTY.DAT \r\n",
       {{"A.TXT", bytesOf("first\r\n")}, {"BIG.BIN", big}, {"EMPTY.DAT", {}}},
       false},
      {"compressed.raw",
       "",
       "",
       0,
       "ABC.TXT .\r\nABC13.TXT .\r\nSPACES.TXT .\r\nBIG.BIN ...\r\n",
       {{"ABC.TXT", bytesOf("abc")},
        {"ABC13.TXT", bytesOf("abcabcabcabca")},
        {"SPACES.TXT", Bytes(60, ' ')},
        {"BIG.BIN", big}},
       false},
      {"crc-error.raw",
       "",
       "",
       1,
       "GOOD.TXT .\r\nBAD.BIN ...CRC Error\r\n",
       {{"GOOD.TXT", bytesOf("good\r\n")}},
       false},
      {"header-error.raw",
       "",
       "",
       1,
       "GOOD.TXT .\r\nHeader Error\r\n",
       {{"GOOD.TXT", bytesOf("good\r\n")}},
       false},
      {"message.raw",
       "",
       "y",
       0,
       "Read me first.\r\n[Y/N] Y \r\nA.TXT .\r\n",
       {{"A.TXT", bytesOf("after the message\r\n")}},
       false},
      {"message.raw", "", "n", 0, "Read me first.\r\n[Y/N] N ", {}, false},
      {"autorun.raw",
       "GO",
       "",
       0,
       "A.TXT .\r\nAUTOVOXT.BAT .\r\n",
       {{"A.TXT", bytesOf("a\r\n")}, {"AUTOVOXT.BAT", batch}},
       true},
      {"autorun.raw",
       "",
       "",
       0,
       "A.TXT .\r\nAUTOVOXT.BAT .\r\n",
       {{"A.TXT", bytesOf("a\r\n")}, {"AUTOVOXT.BAT", batch}},
       false},
      {"autorun.raw",
       "go",
       "",
       0,
       "A.TXT .\r\nAUTOVOXT.BAT .\r\n",
       {{"A.TXT", bytesOf("a\r\n")}, {"AUTOVOXT.BAT", batch}},
       false},
  };
}

TEST(GoldenData, EachArchiveShowsWhatItsLineSays) {
  // Set once before the loop, because every image below is built by imageOf with its payload at
  // kTestPayloadOffset.
  setStubInfo(kTestPayloadOffset, "FALLBACK.EXE");
  for (const GoldenCase &c : goldenCases()) {
    SCOPED_TRACE(std::string(c.file) + " [" + c.tail + "] " + c.keys);
    SimDos dos;
    auto x = std::make_unique<Extractor>();
    dos.addFile("SFX.EXE", imageOf(goldenArchive(c.file)));
    // The tail gets a carriage return appended, the end a DOS command tail carries; an empty tail
    // becomes just that byte.
    dos.tail.assign(c.tail, c.tail + std::strlen(c.tail));
    dos.tail.push_back('\r');
    for (const char *k = c.keys; *k; k++)
      dos.keys.push_back((uint8_t)*k);
    EXPECT_EQ(dos.run(*x), c.exitCode);
    EXPECT_EQ(dos.console, kBanner + c.console);
    // The archive itself is left out, so the map equality below fails on any extra file as well as
    // on a missing or different one.
    std::map<std::string, Bytes> files;
    for (const auto &f : dos.files)
      if (f.first != "SFX.EXE")
        files[f.first] = f.second.data;
    EXPECT_TRUE(files == c.files);
    EXPECT_EQ(dos.commandsRun.size(), c.batchRun ? 1u : 0u);
  }
}

// Every file the index names is there and has a case above, and every
// archive in the directory has its line.
TEST(GoldenData, TheIndexNamesEveryArchive) {
  std::ifstream index(goldenPath("INDEX"));
  ASSERT_TRUE(index);
  std::set<std::string> listed, checked;
  std::string line;
  // In INDEX, the archive's name is the text before the first space. Empty lines and lines
  // starting with '#' are skipped.
  while (std::getline(index, line))
    if (!line.empty() && line[0] != '#')
      listed.insert(line.substr(0, line.find(' ')));
  for (const GoldenCase &c : goldenCases())
    checked.insert(c.file);
  // Three checks: the index and the cases name the same archives, each listed archive loads
  // non-empty, and each .raw file in the directory is listed.
  EXPECT_EQ(listed, checked);
  for (const std::string &name : listed)
    EXPECT_FALSE(goldenArchive(name).empty()) << name;
  for (const std::string &name : entriesOf(SFX_TEST_DATA_DIR))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".raw") == 0) {
      EXPECT_EQ(listed.count(name), 1u) << name;
    }
}

} // namespace
