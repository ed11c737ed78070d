// HostDos's files on their way to their names, driven directly: the
// temporary name each is written under, and the step that gives it its own.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "HostRunner.h"
#include "archive/StubInfo.h"
#include "platform/host/HostDos.h"
#include "platform/host/OwnFile.h"

namespace {

// Whether text is whole UTF-8: no sequence cut short or out of place.
bool wholeUtf8(const std::string &text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = (uint8_t)text[i];
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size())
      return false;
    for (size_t k = 1; k < length; k++)
      if (((uint8_t)text[i + k] & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

// A HostDos whose output prefix is a scratch directory, told as the core
// tells it once it has parsed "-e" and the directory.
struct OutputDir {
  ScratchDir dir;
  HostDos dos{"\r", ""};
  OutputDir() { dos.useOutputPrefix((dir.path + "\\").c_str()); }
  std::string dosPath(const std::string &name) const {
    return dir.path + "\\" + name;
  }
  bool write(const std::string &name, const std::string &data,
             DosHandle *handle) {
    uint16_t written = 0;
    return dos.createFile(dosPath(name).c_str(), 0x20, handle) &&
           dos.write(*handle, data.data(), (uint16_t)data.size(), &written) &&
           written == data.size();
  }
};

// While a file is written only its temporary name stands: the prefix, six
// letters, '-', and as much of the name as fits the file system's limit,
// cut between UTF-8 sequences. Kept, it has its own name and nothing else
// is left.
TEST(HostOutput, FileIsWrittenUnderATemporaryNameThatFits) {
  // Cut at 243 bytes, the limit of 255 less the front of 12: inside the
  // 81st line, inside the accented letter, or nowhere.
  std::string lines = "x"; // and 83 lines of three bytes each: 250 bytes
  for (int i = 0; i < 83; i++)
    lines += "\xE2\x94\x80";
  const std::string names[] = {"short.txt", lines, std::string(255, 'n'),
                               std::string(242, 'e') + "\xC3\xA9" +
                                   std::string(11, 'e')};
  for (const std::string &name : names) {
    SCOPED_TRACE(name.size());
    OutputDir out;
    const long limit = pathconf(out.dir.path.c_str(), _PC_NAME_MAX);
    ASSERT_GE(limit, 255);
    DosHandle handle;
    ASSERT_TRUE(out.write(name, "data", &handle)) << out.dos.lastRefusal();
    const std::set<std::string> writing = entriesOf(out.dir.path);
    ASSERT_EQ(writing.size(), 1u);
    const std::string temp = *writing.begin();
    const size_t front = std::strlen(kTemporaryPrefix) + 7;
    EXPECT_EQ(temp.compare(0, front - 7, kTemporaryPrefix), 0) << temp;
    EXPECT_EQ(temp[front - 1], '-') << temp;
    EXPECT_LE(temp.size(), (size_t)limit);
    const std::string part = temp.substr(front);
    EXPECT_EQ(name.compare(0, part.size(), part), 0) << temp;
    EXPECT_GE(part.size() + 3, std::min(name.size(), (size_t)limit - front));
    EXPECT_TRUE(wholeUtf8(part)) << temp;

    out.dos.close(handle);
    EXPECT_TRUE(out.dos.keepFile(out.dosPath(name).c_str()))
        << out.dos.lastRefusal();
    EXPECT_EQ(entriesOf(out.dir.path), std::set<std::string>{name});
    EXPECT_EQ(contentOf(out.dir / name), "data");
  }
}

// A file for a name found free never replaces one that appears there, before
// it is created or while it is written: the newcomer stays, and nothing of
// the refused file is left.
TEST(HostOutput, NewFileNeverReplacesOneThatAppeared) {
  for (bool whileWritten : {false, true}) {
    SCOPED_TRACE(whileWritten ? "while written" : "before created");
    OutputDir out;
    const std::string path = out.dosPath("x.txt");
    ASSERT_FALSE(out.dos.pathExists(path.c_str()));
    if (!whileWritten)
      writeBytes(out.dir / "x.txt", bytesOf("newcomer"));
    DosHandle handle;
    const bool created = out.write("x.txt", "mine", &handle);
    EXPECT_EQ(created, whileWritten);
    if (created) {
      writeBytes(out.dir / "x.txt", bytesOf("newcomer"));
      out.dos.close(handle);
      EXPECT_FALSE(out.dos.keepFile(path.c_str()));
    }
    EXPECT_NE(std::string(out.dos.lastRefusal())
                  .find("x.txt: not extracted: something appeared at its name "
                        "meanwhile"),
              std::string::npos)
        << out.dos.lastRefusal();
    EXPECT_EQ(entriesOf(out.dir.path), std::set<std::string>{"x.txt"});
    EXPECT_EQ(contentOf(out.dir / "x.txt"), "newcomer");
  }
}

// A file that stood at the name when the run looked is replaced; one that
// the run never asked about (the batch's place) too.
TEST(HostOutput, FileAskedAboutIsReplaced) {
  for (bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "never asked");
    OutputDir out;
    writeBytes(out.dir / "x.txt", bytesOf("older"));
    if (asked) {
      ASSERT_TRUE(out.dos.pathExists(out.dosPath("x.txt").c_str()));
    }
    DosHandle handle;
    ASSERT_TRUE(out.write("x.txt", "mine", &handle)) << out.dos.lastRefusal();
    EXPECT_EQ(contentOf(out.dir / "x.txt"), "older");
    out.dos.close(handle);
    EXPECT_TRUE(out.dos.keepFile(out.dosPath("x.txt").c_str()));
    EXPECT_EQ(entriesOf(out.dir.path), std::set<std::string>{"x.txt"});
    EXPECT_EQ(contentOf(out.dir / "x.txt"), "mine");
  }
}

// ---------------------------------------------------------------------------
// The own file.

// This test program holds a patch block too: the file mapped there is the
// program itself.
TEST(HostOwnFile, FileMappedAtThePatchBlockIsTheProgram) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  PathText path;
  EXPECT_TRUE(fileMappedAt(stubInfo, path));
  EXPECT_EQ(path.c_str(), std::string(exe, (size_t)n));
  findOwnFile("elsewhere", path);
  EXPECT_EQ(path.c_str(), std::string(exe, (size_t)n));
  int onTheStack = 0;
  EXPECT_FALSE(fileMappedAt(&onTheStack, path));
  EXPECT_STREQ(path.c_str(), "");
}

// A file holds the archive of the block when it is longer than the block's
// payload offset and holds the block, byte for byte, first in front of it.
TEST(HostOwnFile, FileMustHoldTheBlockAndMoreThanItsOffset) {
  uint8_t block[kStubInfoSize] = {};
  std::memcpy(block, kStubMagic, sizeof kStubMagic);
  std::memcpy(block + kStubRenameToField, "Rename to ", 10);
  fillStubInfo(block, 100, "A.EXE");
  Bytes other(block, block + kStubInfoSize);
  other[kStubFallbackNameField] = 'B';
  const std::string noArchive =
      "no archive behind the extractor: the file has 100 bytes, the archive "
      "starts at byte 100";
  const std::string notThis =
      "not this extractor's file: the block in front of the archive differs";
  struct Case {
    const char *what;
    size_t size;
    std::vector<std::pair<size_t, Bytes>> blocks; // where, what
    std::string problem;
  } cases[] = {
      {"whole", 101, {{10, Bytes(block, block + kStubInfoSize)}}, ""},
      {"ends at the offset",
       100,
       {{10, Bytes(block, block + kStubInfoSize)}},
       noArchive},
      {"no block", 200, {}, notThis},
      {"another block", 200, {{10, other}}, notThis},
      {"another block first",
       200,
       {{10, other}, {50, Bytes(block, block + kStubInfoSize)}},
       notThis},
      {"block cut by the offset",
       200,
       {{80, Bytes(block, block + kStubInfoSize)}},
       notThis},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Bytes file(c.size, 'x');
    for (const auto &placed : c.blocks)
      std::copy(placed.second.begin(), placed.second.end(),
                file.begin() + (long)placed.first);
    writeBytes(dir / "own", file);
    OwnFileProblem problem("unset");
    EXPECT_TRUE(checkOwnFile((dir / "own").c_str(), block, problem));
    EXPECT_EQ(problem.c_str(), c.problem);
  }
  ScratchDir dir;
  OwnFileProblem problem;
  EXPECT_FALSE(checkOwnFile((dir / "missing").c_str(), block, problem));
  EXPECT_FALSE(checkOwnFile(dir.path.c_str(), block, problem));
}

} // namespace
