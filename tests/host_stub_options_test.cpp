// The options of the extractors for Linux, Windows and the host: how the
// arguments are sorted, and what the host program does with each.
#include <gtest/gtest.h>

#include "HostRunner.h"
#include "PayloadBuilder.h"
#include "stub/StubOptions.h"

namespace {

// The arguments the command tail gets, joined by blanks, or the fault.
std::string sorted(std::vector<std::string> args, StubRequest &r) {
  std::vector<const char *> argv = {"prog"};
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  parseStubArguments((int)argv.size(), argv.data(), r);
  if (r.wrong)
    return std::string("wrong: ") + r.wrong + " " + r.why;
  EXPECT_STREQ(r.passedOn[0], "prog");
  std::string joined;
  for (int i = 1; i < r.passedOnCount; i++)
    joined += (i > 1 ? " " : "") + std::string(r.passedOn[i]);
  return joined;
}

TEST(StubOptions, SortsTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string passedOn; // or "wrong: ARG WHY"
    std::string flags;    // h v l t n y for the options seen
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"-x", "/a", "-eout", "word"}, "-x /a -eout word", ""},
      {{"--help"}, "", "h"},
      {{"-h"}, "", "h"},
      {{"/?"}, "", "h"},
      {{"--version", "--list", "--test"}, "", "vlt"},
      {{"--no-autorun", "KEY"}, "KEY", "n"},
      {{"-y", "--yes"}, "", "y"},
      // -y and -h only on their own: in a group they are the DOS letters.
      {{"-xy", "-hx"}, "-xy -hx", ""},
      {{"--target", "out/dir", "-a"}, "-x -eout/dir -a", ""},
      {{"--target=out"}, "-x -eout", ""},
      {{"--target", "--list"}, "-x -e--list", ""},
      {{"--target"}, "wrong: --target needs a directory", ""},
      {{"--target="}, "wrong: --target= needs a directory", ""},
      {{"--target", "a b"},
       "wrong: --target cannot take a directory with a blank in its name",
       ""},
      {{"--target", std::string(126, 'd')},
       "wrong: --target takes a directory name too long for the extractor",
       ""},
      {{"--frob", "--help"}, "wrong: --frob is no option of this program", "h"},
      {{"--"}, "wrong: -- is no option of this program", ""},
      {{"--LIST"}, "wrong: --LIST is no option of this program", ""},
      {{"--help", "--frob", "--bar"},
       "wrong: --frob is no option of this program",
       "h"},
  };
  for (const Case &c : cases) {
    StubRequest r;
    std::string label;
    for (const std::string &a : c.args)
      label += a + " ";
    EXPECT_EQ(sorted(c.args, r), c.passedOn) << label;
    std::string flags;
    if (r.help)
      flags += 'h';
    if (r.version)
      flags += 'v';
    if (r.list)
      flags += 'l';
    if (r.test)
      flags += 't';
    if (r.noAutoRun)
      flags += 'n';
    if (r.yes)
      flags += 'y';
    EXPECT_EQ(flags, c.flags) << label;
  }
}

TEST(StubOptions, RefusesMoreArgumentsThanTheTailHolds) {
  std::vector<std::string> args(kMaxPassedOn, "w");
  StubRequest r;
  EXPECT_EQ(sorted(args, r).size(), 2 * kMaxPassedOn - 1u);
  args.push_back("last");
  StubRequest over;
  EXPECT_EQ(sorted(args, over), "wrong: last is one argument too many");
}

Bytes badCrc() { return {0x34, 0x12}; }

// A message, a file in a directory, a compressed one and the batch.
Bytes soundPayload() {
  Member message = Member::stored("!", bytesOf("Read me\r\n"));
  Member a = Member::stored("dir\\a.txt", Bytes(5000, 'a'));
  a.time = (13 << 11) | (45 << 5) | (58 / 2); // 13:45:58
  a.date = (44 << 9) | (7 << 5) | 9;          // 2024-07-09
  Member b = Member::stored("b.txt", bytesOf("bee"));
  Member batch =
      Member::stored("AUTOVOXT.BAT", bytesOf("echo ran > ran.txt\n"));
  return payloadOf("GO", {message, a, b, batch});
}

TEST(StubOptionsHost, ListShowsEachHeaderAndWritesNothing) {
  Workspace w(soundPayload());
  const ProgramResult r = w.run({"--list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "      Size  Date       Time   Name\n"
                   "         9  2025-01-01 12:00  !\n"
                   "      5000  2024-07-09 13:45  dir\\a.txt\n"
                   "         3  2025-01-01 12:00  b.txt\n"
                   "        19  2025-01-01 12:00  AUTOVOXT.BAT\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(entriesOf(w.work).empty());
}

TEST(StubOptionsHost, TestNamesEachMemberAndTheDamagedOne) {
  {
    Workspace w(soundPayload());
    const ProgramResult r = w.run({"--test"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "! OK\ndir\\a.txt OK\nb.txt OK\nAUTOVOXT.BAT OK\n");
    EXPECT_TRUE(entriesOf(w.work).empty());
  }
  {
    // A wrong CRC is named and the test goes on; data that the archive
    // cannot deliver in full is named too.
    Member wrong = Member::stored("wrong.txt", bytesOf("data"));
    wrong.crc = false;
    wrong.afterName = badCrc();
    Member fine = Member::stored("fine.txt", bytesOf("fine"));
    Member cut = Member::stored("cut.txt", Bytes(100, 'c'));
    cut.unpackedOverride = cut.packedOverride = 5000;
    Workspace w(payloadOf("", {wrong, fine, cut}));
    const ProgramResult r = w.run({"--test"}, "yyyy");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "wrong.txt CRC Error\nfine.txt OK\ncut.txt Broken file\n");
    const ProgramResult onlyCrc =
        Workspace(payloadOf("", {fine, wrong, fine})).run({"--test"});
    EXPECT_EQ(onlyCrc.exitCode, 1);
    EXPECT_EQ(onlyCrc.out, "fine.txt OK\nwrong.txt CRC Error\nfine.txt OK\n");
    EXPECT_TRUE(entriesOf(w.work).empty());
  }
}

TEST(StubOptionsHost, HelpVersionAndUsageErrorsWriteNothing) {
  Workspace w(soundPayload());
  const ProgramResult help = w.run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: TEST.EXE [OPTION]...", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--target DIR"), std::string::npos);
  EXPECT_NE(help.out.find("/bin/sh"), std::string::npos);
  EXPECT_NE(help.out.find("\n  TEST.EXE --target out\n"), std::string::npos);
  EXPECT_EQ(w.run({"/?"}).out, help.out);

  // Help that cannot be written is no success.
  for (const char *option : {"--help", "--version"})
    EXPECT_EQ(
        runProgram({"/bin/sh", "-c", w.exe + " " + option + " >/dev/full"},
                   w.work)
            .exitCode,
        1)
        << option;

  const ProgramResult version = w.run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "TEST.EXE " SFX_PROJECT_VERSION "\n");

  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--frob"},
        {"-x", "--frob", "GO"},
        {"--target"}}) {
    const ProgramResult r = w.run(args, "yyyy");
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("(see --help)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_NE(w.run({"--frob"}).err.find("--frob"), std::string::npos);
  EXPECT_TRUE(entriesOf(w.work).empty());
}

TEST(StubOptionsHost, TargetKeepsPathsAndNoAutorunKeepsTheBatchStill) {
  Workspace w(soundPayload());
  const ProgramResult r = w.run({"--target", "out", "--no-autorun", "GO"}, "y");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contentOf(w.at("out/dir/a.txt")), std::string(5000, 'a'));
  EXPECT_EQ(contentOf(w.at("out/b.txt")), "bee");
  EXPECT_TRUE(pathExists(w.at("AUTOVOXT.BAT")));
  EXPECT_FALSE(pathExists(w.at("ran.txt")));

  // Without the option the same word runs it, with /bin/sh.
  Workspace again(soundPayload());
  EXPECT_EQ(again.run({"GO"}, "y").exitCode, 0);
  EXPECT_EQ(contentOf(again.at("ran.txt")), "ran\n");
}

TEST(StubOptionsHost, YesAnswersTheMessageButNotAnOverwrite) {
  Workspace w(soundPayload());
  writeBytes(w.at("b.txt"), bytesOf("old"));
  // No key is left for the message: --yes answers it; the overwrite's
  // question still takes the key "n".
  const ProgramResult r = w.run({"-y"}, "n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Read me\r\n[Y/N] Y \r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("b.txt Overwrite [Y/N] N \r\n"), std::string::npos);
  EXPECT_EQ(contentOf(w.at("b.txt")), "old");
  EXPECT_EQ(contentOf(w.at("a.txt")), std::string(5000, 'a'));
  EXPECT_EQ(r.err, "");

  // Without it the message takes the key, and "n" ends the run.
  Workspace plain(soundPayload());
  const ProgramResult no = plain.run({}, "n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_FALSE(pathExists(plain.at("a.txt")));
}

} // namespace
