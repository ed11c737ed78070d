// Where sfxtool make, payload and wrap write: never over one of their inputs
// or into an input directory, to standard output for "-", in place for a
// device or a fifo, through a symbolic link to its target; every message
// names the output as it was given. And the payloads wrap takes.
#include "tool/ExitStatus.h"
#include "tool_support.h"
#include "writer/Stub.h"

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>

using namespace tooltest;

namespace {

// Every entry under dir with a file's bytes, a link's target or a
// directory's mark: what a refused command must leave as it found it.
void snapshotInto(const std::string &dir, const std::string &prefix,
                  std::map<std::string, std::string> &out) {
  // When opendir fails, out is left unchanged, so a directory that does not exist has an empty
  // snapshot.
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  // The names are collected and the stream is closed before any recursion, so no directory stream
  // stays open while subdirectories are read.
  std::vector<std::string> names;
  while (const dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
      names.push_back(e->d_name);
  closedir(d);
  for (const std::string &n : names) {
    const std::string path = dir + "/" + n;
    struct stat st;
    // lstat does not follow links, so a link such as a.lnk is recorded as "-> a.txt" and not as
    // the bytes of a.txt. A tool that rewrote a link's target would change that target's entry,
    // not the link's entry.
    lstat(path.c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink adds no terminating zero, so the returned length bounds the string. A negative
      // result gives an empty target.
      const ssize_t size = readlink(path.c_str(), target, sizeof target);
      out[prefix + n] = "-> " + std::string(target, size > 0 ? size : 0);
    } else if (S_ISDIR(st.st_mode)) {
      out[prefix + n] = "directory";
      // The prefix builds keys relative to the top directory: docs, docs/README, docs/sub and
      // docs/sub/x.txt, with the two directories marked "directory".
      snapshotInto(path, prefix + n + "/", out);
    } else {
      Bytes data;
      readBytes(path, data);
      // A regular file's bytes become the value, so comparing two snapshots catches a truncated or
      // rewritten file as well as a new or removed entry.
      out[prefix + n] = std::string(data.begin(), data.end());
    }
  }
}

// std::map orders its keys, so two snapshots compare equal with == whatever order readdir returned
// the names in.
std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> out;
  snapshotInto(dir, "", out);
  return out;
}

// This uses EXPECT, not ASSERT: an unreadable file is reported, but the test goes on with empty
// bytes.
Bytes fileBytes(const std::string &path) {
  Bytes data;
  EXPECT_TRUE(readBytes(path, data)) << path;
  return data;
}

// There are two stored members. Their encoded sizes set the byte offsets kSecond and kEnd further
// down.
std::vector<Member> sampleMembers() {
  return {Member::stored("a.txt", bytesOf("alpha")),
          Member::stored("b.txt", bytesOf("beta, the second"))};
}

// The inputs the commands below read: files, a directory tree, a message, a
// batch, a copy of the host stub, a payload and an archive of it.
class Outputs : public ::testing::Test {
protected:
  // Each test gets its own directory. The tool runs with it as the working directory, so every
  // relative argument below resolves inside it.
  ScratchDir dir;
  void SetUp() override {
    writeBytes(dir / "a.txt", bytesOf("the file a"));
    writeTree(dir / "docs", {{"README", bytesOf("read me"), 1000000000},
                             {"sub/x.txt", bytesOf("x"), 1000000000}});
    writeBytes(dir / "msg.txt", bytesOf("hello"));
    writeBytes(dir / "run.bat", bytesOf("echo hi"));
    // The stub is copied into the directory so that "--stub stub" names a file that an output can
    // clash with.
    writeBytes(dir / "stub", fileBytes(SFX_STUB_PATH));
    writeBytes(dir / "p.raw", payloadOf("", sampleMembers()));
    // a.lnk is a relative link to a.txt. It lets make's output reach its own input under another
    // name.
    ASSERT_EQ(symlink("a.txt", (dir / "a.lnk").c_str()), 0);
    // Every test starts with ARC, which is wrapped from p.raw. An ASSERT failing in SetUp stops
    // the test before its body runs.
    const ProgramResult r = runTool({"wrap", "p.raw", "-o", "ARC"}, dir.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  ProgramResult run(const std::vector<std::string> &args) {
    return runTool(args, dir.path);
  }
};

// Each case has a test name, sfxtool's arguments, and a fragment that stderr must contain.
struct Clash {
  const char *name;
  std::vector<std::string> args;
  std::string message;
};

// gtest prints the case by its name instead of dumping the struct's bytes.
void PrintTo(const Clash &c, std::ostream *os) { *os << c.name; }

class OutputAmongInputs : public Outputs,
                          public ::testing::WithParamInterface<Clash> {};

// The snapshot is taken before and after the run. Equal snapshots show that the refused command
// created no file, not even a temporary one, and truncated no input.
TEST_P(OutputAmongInputs, IsRefusedBeforeAnythingIsWritten) {
  const Clash &c = GetParam();
  const auto before = snapshot(dir.path);
  const ProgramResult r = run(c.args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  EXPECT_TRUE(snapshot(dir.path) == before);
}

// Several cases reach an input by another spelling. docs/sub/../NEW.EXE resolves into docs, and
// ./p.raw is p.raw. a.lnk leads to a.txt. In each case the first line names the output as typed,
// while the reason names the input it meets. For a directory input, any file or subdirectory
// inside it counts as the input.
const Clash kClashes[] = {
    {"MakeOverItsFile",
     {"make", "-o", "a.txt", "a.txt"},
     "cannot make a.txt:\n  the output is the input a.txt\n"},
    {"MakeOverAFileOfItsDirectory",
     {"make", "-o", "docs/README", "docs"},
     "cannot make docs/README:\n  the output is the input docs/README\n"},
    {"MakeIntoItsDirectory",
     {"make", "-o", "docs/sub/../NEW.EXE", "docs"},
     "cannot make docs/sub/../NEW.EXE:\n  the output lies inside the input "
     "directory docs\n"},
    {"MakeIntoASubdirectory",
     {"make", "-o", "docs/sub/NEW.EXE", "docs"},
     "the output lies inside the input directory docs/sub\n"},
    {"MakeOverItsDirectory",
     {"make", "-o", "docs", "docs"},
     "the output is the input directory docs\n"},
    {"MakeOverItsMessage",
     {"make", "-o", "msg.txt", "--message", "msg.txt", "a.txt"},
     "the output is the input msg.txt\n"},
    {"MakeOverItsBatch",
     {"make", "-o", "run.bat", "--autorun", "run.bat", "a.txt"},
     "the output is the input run.bat\n"},
    {"MakeOverItsStub",
     {"make", "-o", "stub", "--stub", "stub", "a.txt"},
     "the output is the input stub\n"},
    {"MakeThroughALinkToItsFile",
     {"make", "-o", "a.lnk", "a.txt"},
     "cannot make a.lnk:\n  the output is the input a.txt\n"},
    {"PayloadOverItsArchive",
     {"payload", "ARC", "-o", "ARC"},
     "sfxtool: cannot write ARC: the output is the input ARC\n"},
    {"WrapOverItsPayload",
     {"wrap", "p.raw", "-o", "./p.raw"},
     "sfxtool: cannot write ./p.raw: the output is the input p.raw\n"},
    {"WrapOverItsStub",
     {"wrap", "p.raw", "--stub", "stub", "-o", "stub"},
     "sfxtool: cannot write stub: the output is the input stub\n"},
};

// Each test is named after its case's name, so those names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, OutputAmongInputs,
                         ::testing::ValuesIn(kClashes),
                         [](const ::testing::TestParamInfo<Clash> &info) {
                           return std::string(info.param.name);
                         });

// "-" is standard output for all three commands; nothing else goes there.
TEST_F(Outputs, DashIsStandardOutput) {
  // Only the archive goes to stdout. The summary goes to stderr, and its three members are a.txt
  // and the two files under docs.
  const ProgramResult made = run({"make", "-o", "-", "a.txt", "docs"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(contains(made.err, "Made the archive on standard output: 3 "
                                 "members"))
      << made.err;
  // The captured stdout is saved as a file so that test can read it back as an archive.
  writeBytes(dir / "MADE", bytesOf(made.out));
  const ProgramResult test = run({"test", "MADE"});
  EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
  EXPECT_TRUE(contains(test.out, "OK      sub/x.txt\n")) << test.out;

  const ProgramResult payload = run({"payload", "MADE", "-o", "-"});
  ASSERT_EQ(payload.exitCode, 0) << payload.err;
  // The payload written to stdout must equal the one written to a named file, byte for byte.
  ASSERT_EQ(run({"payload", "MADE", "-o", "made.raw"}).exitCode, 0);
  EXPECT_TRUE(bytesOf(payload.out) == fileBytes(dir / "made.raw"));

  // The same stub, no fallback name: the archive make wrote.
  const ProgramResult wrapped = run({"wrap", "made.raw", "-o", "-"});
  ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err;
  // Wrapping make's own payload must give exactly make's output, so wrap's default stub and fields
  // agree with make's.
  EXPECT_TRUE(wrapped.out == made.out);
  // No file named "-" may appear in the working directory.
  EXPECT_FALSE(pathExists(dir / "-"));
}

// A device stays a device: it is written to, not replaced.
TEST_F(Outputs, ACharacterDeviceIsWrittenInPlace) {
  struct stat before;
  // before.st_rdev identifies the device node, so it can be compared after each run.
  ASSERT_EQ(stat("/dev/null", &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"make", "-q", "-o", "/dev/null", "a.txt"},
        {"payload", "ARC", "-o", "/dev/null"},
        {"wrap", "p.raw", "-o", "/dev/null"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat after;
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same rdev and still a character device: /dev/null was opened and written, not unlinked
    // and recreated as a regular file.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
}

// A fifo takes the bytes and stays a fifo.
TEST_F(Outputs, AFifoIsWrittenInPlace) {
  // The fifo is made inside the scratch directory, so it is removed with the directory.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  // A reader from the start, so that the tool's open does not wait; the
  // payload is far smaller than the pipe holds.
  const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProgramResult r = run({"payload", "ARC", "-o", "pipe"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Bytes got(4096);
  // One nonblocking read of up to 4096 bytes. If the tool wrote nothing, read returns -1 and got
  // becomes empty, so the test fails instead of hanging.
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  got.resize(n > 0 ? (size_t)n : 0);
  // ARC was wrapped from p.raw, so its payload must come out as exactly p.raw's bytes.
  EXPECT_TRUE(got == fileBytes(dir / "p.raw"));
  struct stat st;
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
  // lstat makes sure the name still denotes the fifo itself and was not replaced by a regular
  // file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A symbolic link keeps its text; its target, existing or not, becomes the
// archive, written beside it with nothing left over.
TEST_F(Outputs, ASymbolicLinkHasItsTargetReplaced) {
  // out.lnk points at an existing file and new.lnk at a name not yet in old, so both cases write
  // into old.
  mkdir((dir / "old").c_str(), 0755);
  writeBytes(dir / "old/TARGET.EXE", bytesOf("an older archive"));
  ASSERT_EQ(symlink("old/TARGET.EXE", (dir / "out.lnk").c_str()), 0);
  ASSERT_EQ(symlink("old/NEW.EXE", (dir / "new.lnk").c_str()), 0);
  for (const std::string link : {"out.lnk", "new.lnk"}) {
    SCOPED_TRACE(link);
    const ProgramResult r = run({"make", "-q", "-o", link, "a.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
    // The link itself must survive as a link.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // test opens the link and so reads its target, which must now be a valid archive.
    const ProgramResult test = run({"test", link});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_TRUE(contains(test.out, "OK      a.txt\n")) << test.out;
  }
  const auto after = snapshot(dir.path);
  // The text of both links is unchanged, even though the targets were written.
  EXPECT_EQ(after.at("out.lnk"), "-> old/TARGET.EXE");
  EXPECT_EQ(after.at("new.lnk"), "-> old/NEW.EXE");
  size_t inOld = 0;
  for (const auto &entry : after)
    inOld += entry.first.compare(0, 4, "old/") == 0;
  EXPECT_EQ(inOld, 2u); // the two archives, no temporary file
}

// Each case has a test name, the arguments, a stderr fragment, and whether the case is skipped
// when run as root.
struct Failure {
  const char *name;
  std::vector<std::string> args;
  std::string message;
  bool skippedByRoot; // root writes where the test means it cannot
};

void PrintTo(const Failure &c, std::ostream *os) { *os << c.name; }

class OutputFailure : public Outputs,
                      public ::testing::WithParamInterface<Failure> {};

// The message names the output the user gave, never a temporary file, and
// nothing is left behind.
TEST_P(OutputFailure, NamesTheOutputAsGiven) {
  const Failure &c = GetParam();
  // Only cases flagged skippedByRoot are skipped under euid 0; the others run for root too.
  if (c.skippedByRoot && geteuid() == 0)
    GTEST_SKIP() << "root may write into a read-only directory";
  // ro denies writes to non-root users. elsewhere is a directory used as an output name. full.lnk
  // leads to /dev/full, whose writes fail with ENOSPC.
  mkdir((dir / "ro").c_str(), 0555);
  mkdir((dir / "elsewhere").c_str(), 0755);
  ASSERT_EQ(symlink("/dev/full", (dir / "full.lnk").c_str()), 0);
  // The snapshot is taken after ro, elsewhere and full.lnk exist, so they are part of the state
  // that must be left unchanged.
  const auto before = snapshot(dir.path);
  const ProgramResult r = run(c.args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  EXPECT_FALSE(contains(r.err, ".tmp")) << r.err;
  EXPECT_TRUE(snapshot(dir.path) == before);
}

// Missing and read-only directories fail when the file is created, while a directory output and a
// full device fail when it is written. The message still says full.lnk, never /dev/full.
const Failure kFailures[] = {
    {"MissingDirectory",
     {"make", "-q", "-o", "missing/OUT.EXE", "a.txt"},
     "sfxtool: cannot create missing/OUT.EXE: No such file or directory\n",
     false},
    {"ReadOnlyDirectory",
     {"make", "-q", "-o", "ro/OUT.EXE", "a.txt"},
     "sfxtool: cannot create ro/OUT.EXE: Permission denied\n",
     true},
    {"ADirectory",
     {"wrap", "p.raw", "-o", "elsewhere"},
     "sfxtool: cannot write elsewhere: Is a directory\n",
     false},
    // A device that takes no byte, through a link: the write itself fails.
    {"PayloadIntoAFullDevice",
     {"payload", "ARC", "-o", "full.lnk"},
     "sfxtool: cannot write full.lnk: No space left on device\n",
     false},
    {"MakeIntoAFullDevice",
     {"make", "-q", "-o", "full.lnk", "a.txt"},
     "sfxtool: cannot write full.lnk: No space left on device\n",
     false},
};

// Tests are named after each case's name, under the prefix Outputs.
INSTANTIATE_TEST_SUITE_P(Outputs, OutputFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure> &info) {
                           return std::string(info.param.name);
                         });

// Offset of member i's header in a payload without a keyword.
size_t headerAt(const std::vector<Member> &members, size_t i) {
  // A payload with an empty keyword starts with one byte, the zero that ends the keyword. Each
  // member then takes its bytes().size(), header and data together. So headerAt(m, 0) is 1, and
  // headerAt(m, 1) is 1 plus the size of a.txt's member.
  size_t at = 1;
  for (size_t k = 0; k < i; k++)
    at += members[k].bytes().size();
  return at;
}

struct BadPayload {
  const char *name;
  std::function<Bytes()> payload;
  std::string reason;
  // Cases without a sound keyword expect exitNoArchive instead; every other case keeps
  // exitDamaged.
  int status = exitDamaged; // wrap's exit status; no keyword is no payload
};

void PrintTo(const BadPayload &c, std::ostream *os) { *os << c.name; }

const std::vector<Member> kMembers = sampleMembers();
// kSecond is where b.txt's header starts.
const size_t kSecond = headerAt(kMembers, 1);
// kEnd is the offset just past b.txt's data, where the end byte stands.
const size_t kEnd = headerAt(kMembers, 2);

const BadPayload kBadPayloads[] = {
    {"TextWithoutAKeyword", [] { return bytesOf(std::string(100, 'x')); },
     "no zero byte closes the keyword within its 80 bytes", exitNoArchive},
    {"CutInsideTheKeyword", [] { return bytesOf("abc"); },
     "the file ends at byte 3 inside the keyword", exitNoArchive},
    {"HeaderChecksumWrong",
     [] {
       std::vector<Member> m = sampleMembers();
       // Only the second member is changed, so the refusal points at kSecond.
       m[1].checksumDelta = 1;
       return payloadOf("", m);
     },
     "damaged member header at byte " + std::to_string(kSecond)},
    {"StoredSizesDiffer",
     [] {
       std::vector<Member> m = sampleMembers();
       // For a stored member, an unpacked size that differs from the stored size makes the header
       // damaged.
       m[1].unpackedOverride = 3;
       return payloadOf("", m);
     },
     "damaged member header at byte " + std::to_string(kSecond)},
    {"CutInsideAHeader",
     [] {
       Bytes p = payloadOf("", sampleMembers());
       // The payload is cut five bytes into b.txt's header.
       p.resize(kSecond + 5);
       return p;
     },
     "the file ends inside the member header at byte " +
         std::to_string(kSecond)},
    {"DataPastTheEnd",
     [] {
       // Without the end byte the payload is kEnd bytes long. Cutting 2 leaves kEnd - 2, while
       // b.txt's data still claims to reach kEnd.
       Bytes p = payloadOf("", sampleMembers(), false);
       p.resize(p.size() - 2);
       return p;
     },
     "the data of b.txt (header at byte " + std::to_string(kSecond) +
         ") runs to byte " + std::to_string(kEnd) +
         ", past the file's end at byte " + std::to_string(kEnd - 2)},
    {"BytesBehindTheEndByte",
     [] {
       Bytes p = payloadOf("", sampleMembers());
       // One extra byte after the end byte, which sits at kEnd.
       p.push_back('!');
       return p;
     },
     "1 byte behind the end byte at byte " + std::to_string(kEnd)},
};

class WrapRefuses : public Outputs,
                    public ::testing::WithParamInterface<BadPayload> {};

TEST_P(WrapRefuses, APayloadThatIsNotSoundUnlessForced) {
  const BadPayload &c = GetParam();
  // The payload is built once per test, so the refused run and the forced run read the same bytes.
  const Bytes payload = c.payload();
  writeBytes(dir / "bad.raw", payload);
  const ProgramResult r = run({"wrap", "bad.raw", "-o", "OUT.EXE"});
  EXPECT_EQ(r.exitCode, c.status);
  EXPECT_TRUE(contains(r.err, "sfxtool: bad.raw is not a sound payload: " +
                                  c.reason + " (--force wraps it anyway)\n"))
      << r.err;
  // The refused wrap leaves no output file behind.
  EXPECT_FALSE(pathExists(dir / "OUT.EXE"));

  const ProgramResult forced =
      run({"wrap", "bad.raw", "-o", "OUT.EXE", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  const Bytes out = fileBytes(dir / "OUT.EXE");
  // A forced wrap is the host stub followed by the payload, unchanged and in full.
  const size_t stub = fileBytes(resolveStub("host")).size();
  ASSERT_EQ(out.size(), stub + payload.size());
  EXPECT_TRUE(Bytes(out.begin() + stub, out.end()) == payload);
}

INSTANTIATE_TEST_SUITE_P(Payloads, WrapRefuses,
                         ::testing::ValuesIn(kBadPayloads),
                         [](const ::testing::TestParamInfo<BadPayload> &info) {
                           return std::string(info.param.name);
                         });

// The sound forms at their edges need no --force.
TEST_F(Outputs, WrapTakesSoundPayloadsAsTheyAre) {
  // These are the edges: with the end byte and without it, no members at all, and a 79-byte
  // keyword, which with its closing zero fills exactly the 80 bytes the keyword may take.
  const Bytes payloads[] = {
      payloadOf("", sampleMembers()),
      payloadOf("", sampleMembers(), false), // ends behind the last member
      payloadOf("", {}),                     // no members
      payloadOf(std::string(79, 'k'), sampleMembers()),
  };
  const size_t stub = fileBytes(resolveStub("host")).size();
  for (const Bytes &payload : payloads) {
    // Each payload is traced by its size, so a failure shows which form broke.
    SCOPED_TRACE(payload.size());
    writeBytes(dir / "good.raw", payload);
    const ProgramResult r = run({"wrap", "good.raw", "-o", "OUT.EXE"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes out = fileBytes(dir / "OUT.EXE");
    ASSERT_EQ(out.size(), stub + payload.size());
    EXPECT_TRUE(Bytes(out.begin() + stub, out.end()) == payload);
  }
}

} // namespace
