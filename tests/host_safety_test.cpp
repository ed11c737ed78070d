// The host programs against what a hostile archive or an unkind environment
// can do: closed standard descriptors, symbolic links in the output
// directory, control characters on the terminal, signals in the middle of a
// file, a replacement that fails, a member named like the archive itself.
// Every case runs the real sfxstub or sfxtool in a real scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <termios.h>

#include "HostRunner.h"
#include "autorun/AutoRunBatch.h"
#include "driver/Messages.h"
#include "platform/host/HostDos.h"

namespace {

const std::string kShownBanner = kBanner;

bool isSymlink(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRegularFile(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The signals the programs handle, back at their defaults and unblocked in a
// child, whatever the test runner left behind.
void defaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE})
    signal(s, SIG_DFL);
}

// Whether name is one a file is written under before it takes its own.
bool isTemporaryFor(const std::string &name, const std::string &own) {
  const std::string prefix = kTemporaryPrefix;
  return name.size() > prefix.size() + 7 &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name[prefix.size() + 6] == '-' &&
         own.compare(0, name.size() - prefix.size() - 7, name,
                     prefix.size() + 7) == 0;
}

int statusCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs argv in dir with keys on standard input, as HostRunner does, with
// some standard descriptors closed and a limit on the size of files.
struct Launch {
  std::vector<std::string> argv;
  std::string dir;
  std::string keys;
  std::vector<int> closed;
  rlim_t fileSizeLimit = RLIM_INFINITY;

  Launch(std::vector<std::string> argv_, std::string dir_,
         std::string keys_ = "", std::vector<int> closed_ = {})
      : argv(std::move(argv_)), dir(std::move(dir_)), keys(std::move(keys_)),
        closed(std::move(closed_)) {}

  ProgramResult run() const {
    ScratchDir io;
    const std::string in = io / "in", out = io / "out", err = io / "err";
    writeBytes(in, bytesOf(keys));
    const pid_t pid = fork();
    if (pid == 0) {
      defaultSignals();
      const int fds[3] = {open(in.c_str(), O_RDONLY),
                          open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                          open(err.c_str(), O_WRONLY | O_CREAT, 0600)};
      for (int fd = 0; fd < 3; fd++)
        dup2(fds[fd], fd);
      for (int fd : fds)
        close(fd);
      for (int fd : closed)
        close(fd);
      if (fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit = {fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
      }
      execIn(dir, argv);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramResult r;
    r.exitCode = statusCode(status);
    r.out = contentOf(out);
    r.err = contentOf(err);
    return r;
  }
};

enum class Program { stub, tool };

// The command that extracts the workspace's archive into work.
std::vector<std::string> extractCommand(const Workspace &ws, Program program,
                                        std::vector<std::string> args = {}) {
  if (program == Program::stub) {
    args.insert(args.begin(), ws.exe);
  } else {
    args.insert(args.begin(), {SFX_TOOL_PATH, "extract", ws.exe, "-d", "."});
  }
  return args;
}

// Members whose console lines fill the console up to just before its byte
// number `at` (counted from 1), then `name`, big enough that one of its
// progress dots is that byte: whatever the console does at that byte, it
// does while name's file is being written. Each filler is a one-byte member
// with a name of 100 bytes: its line is the name, a space, a dot, CR LF.
std::vector<Member> fillConsoleUpTo(size_t at, const std::string &name,
                                    const Bytes &data, size_t &fillers) {
  const size_t line = 104;
  std::vector<Member> members;
  size_t shown = kShownBanner.size();
  while (shown + line + name.size() + 1 < at) {
    std::string filler = "p" + std::to_string(1000 + members.size());
    filler.resize(100, 'p');
    members.push_back(Member::stored(filler, {'p'}));
    shown += line;
  }
  fillers = members.size();
  members.push_back(Member::stored(name, data));
  return members;
}

// One dot for each 4096 bytes: 512 of them, more than the fillers leave to
// cover.
const Bytes kBig(512 * 4096, 'b');

// ---------------------------------------------------------------------------
// Closed standard descriptors.

// A closed standard input answers no: were the archive opened on descriptor
// 0, its member data ("yes") would be read as the answer.
TEST(HostSafety, ClosedStandardInputAnswersNo) {
  Workspace ws(payloadOf("", {Member::stored("a.txt", bytesOf("yes, new"))}));
  for (Program program : {Program::stub, Program::tool}) {
    SCOPED_TRACE(program == Program::stub ? "sfxstub" : "sfxtool");
    writeBytes(ws.at("a.txt"), bytesOf("old"));
    const ProgramResult r =
        Launch{extractCommand(ws, program), ws.work, "", {0}}.run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("a.txt Overwrite [Y/N] N \r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(contentOf(ws.at("a.txt")), "old");
  }
}

// With all three closed, the archive would take descriptor 0 and each file
// descriptor 1; the console's flush at its byte 4096 comes during big.bin.
// The host program writes its console nowhere; sfxtool extracts every file
// and then fails, as its console could not be written.
TEST(HostSafety, ClosedStandardOutputNeverBecomesAnExtractedFile) {
  size_t fillers;
  Workspace ws(payloadOf("", fillConsoleUpTo(4096, "big.bin", kBig, fillers)));
  for (Program program : {Program::stub, Program::tool}) {
    SCOPED_TRACE(program == Program::stub ? "sfxstub" : "sfxtool");
    unlink(ws.at("big.bin").c_str());
    const ProgramResult r =
        Launch{extractCommand(ws, program), ws.work, "", {0, 1, 2}}.run();
    EXPECT_EQ(r.exitCode, program == Program::stub ? 0 : 1);
    Bytes got;
    ASSERT_TRUE(readBytes(ws.at("big.bin"), got));
    EXPECT_TRUE(got == kBig) << got.size();
  }
}

// ---------------------------------------------------------------------------
// Symbolic links.

// A link in place of a directory of a member's path refuses the member:
// nothing reaches the link's target. The -e prefix is the user's own and may
// be a link.
TEST(HostSafety, SymlinkedDirectoryOnAMemberPathIsRefused) {
  struct Case {
    const char *what;
    Program program;
    std::vector<std::string> args;
    std::string linkAt;    // below work
    std::string outputDir; // below work, where ok.txt lands
    std::string shown;     // the refused member's console line
  } cases[] = {
      {"sfxstub", Program::stub, {"-x"}, "d", "", "d\\x.txt Write Error\r\n"},
      {"sfxtool", Program::tool, {"-x"}, "d", "", "d\\x.txt Write Error\r\n"},
      {"prefix a link",
       Program::stub,
       {"-x", "-eout"},
       "real/d",
       "real",
       "out\\d\\x.txt Write Error\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws(payloadOf("", {Member::stored("ok.txt", bytesOf("ok")),
                                Member::stored("d\\x.txt", bytesOf("x"))}));
    const std::string target = ws.dir / "target";
    mkdir(target.c_str(), 0777);
    if (!c.outputDir.empty()) {
      mkdir(ws.at(c.outputDir).c_str(), 0777);
      ASSERT_EQ(symlink(c.outputDir.c_str(), ws.at("out").c_str()), 0);
    }
    ASSERT_EQ(symlink(target.c_str(), ws.at(c.linkAt).c_str()), 0);

    const ProgramResult r =
        Launch{extractCommand(ws, c.program, c.args), ws.work}.run();
    EXPECT_EQ(r.exitCode, 1);
    const std::string okDir = c.outputDir.empty() ? "" : c.outputDir + "/";
    EXPECT_EQ(contentOf(ws.at(okDir + "ok.txt")), "ok");
    EXPECT_GE(r.out.size(), c.shown.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.shown.size()), c.shown) << r.out;
    EXPECT_EQ(entriesOf(target), std::set<std::string>{});
    EXPECT_TRUE(isSymlink(ws.at(c.linkAt)));
    if (c.program == Program::tool) {
      EXPECT_NE(r.err.find("sfxtool: d\\x.txt: not extracted: d is a "
                           "symbolic link"),
                std::string::npos)
          << r.err;
    }
  }
}

// A link at a member's own name is a file that exists: it is asked about,
// and on yes replaced by a regular file, never written through. The auto-run
// batch is never asked about, and replaces a link just the same.
TEST(HostSafety, SymlinkAtAMemberNameIsAskedAboutAndReplaced) {
  struct Case {
    const char *name;
    bool targetExists;
    const char *keys;
    bool replaced;
    const char *answer; // after the name
  } cases[] = {
      {"x.txt", false, "n", false, "Overwrite [Y/N] N \r\n"},
      {"x.txt", false, "y", true, "Overwrite [Y/N] Y .\r\n"},
      {"x.txt", true, "y", true, "Overwrite [Y/N] Y .\r\n"},
      {kBatchName, false, "", true, ".\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.keys);
    Workspace ws(payloadOf("", {Member::stored(c.name, bytesOf("new"))}));
    const std::string target = ws.dir / "target.txt";
    if (c.targetExists)
      writeBytes(target, bytesOf("target"));
    ASSERT_EQ(symlink(target.c_str(), ws.at(c.name).c_str()), 0);

    const ProgramResult r =
        Launch{extractCommand(ws, Program::stub), ws.work, c.keys}.run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kShownBanner + c.name + " " + c.answer);
    EXPECT_EQ(c.replaced, isRegularFile(ws.at(c.name)));
    EXPECT_EQ(!c.replaced, isSymlink(ws.at(c.name)));
    if (c.replaced) {
      EXPECT_EQ(contentOf(ws.at(c.name)), "new");
    }
    EXPECT_EQ(contentOf(target), c.targetExists ? "target" : "<missing>");
    EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{c.name});
  }
}

// ---------------------------------------------------------------------------
// Control characters on the terminal.

// Names keep their bytes on disk; the console, and the tool's listing alike
// (reading the names as the UTF-8 they are), show their control characters
// as escapes.
TEST(HostSafety, ControlCharactersInNamesAreShownEscaped) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"a\x1b[2J\r\nb.txt", "a\\x1B[2J\\x0D\\x0Ab.txt"},
      {"del\x7f\x01.txt", "del\\x7F\\x01.txt"},
      {"c1\xc2\x9b.txt", "c1\\xC2\\x9B.txt"},
      {"caf\xc3\xa9\xc2\xa0.txt", "caf\xc3\xa9\xc2\xa0.txt"},
  };
  std::vector<Member> members;
  std::string shown = kShownBanner;
  for (const Case &c : cases) {
    members.push_back(Member::stored(c.name, bytesOf("n")));
    shown += c.shown + " .\r\n";
  }
  Workspace ws(payloadOf("", members));
  const ProgramResult r = Launch{{ws.exe}, ws.work}.run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, shown);
  const ProgramResult list =
      Launch{{SFX_TOOL_PATH, "list", "--codepage", "UTF-8", ws.exe}, ws.work}
          .run();
  EXPECT_EQ(list.exitCode, 0) << list.err;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(contentOf(ws.at(c.name)), "n");
    EXPECT_NE(list.out.find(c.shown + "\n"), std::string::npos) << list.out;
  }
}

// The message keeps its line breaks and tabs; other control characters are
// escaped, a C1 character split between two blocks of 4096 bytes too, and a
// lone 0xC2 at its end is shown as it is, before the question.
TEST(HostSafety, MessageTextKeepsLineBreaksAndEscapesOtherControls) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Hi\x1b[31m\tred\r\nbell\x07 c1\xc2\x9b end\r\n",
       "Hi\\x1B[31m\tred\r\nbell\\x07 c1\\xC2\\x9B end\r\n"},
      {std::string(4095, 'm') + "\xc2\x9b\r\n",
       std::string(4095, 'm') + "\\xC2\\x9B\r\n"},
      {std::string(4095, 'm') + "\xc2\xa0\r\n",
       std::string(4095, 'm') + "\xc2\xa0\r\n"},
      {"ends with \xc2", "ends with \xc2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown.substr(0, 20));
    Workspace ws(payloadOf("", {Member::stored("!", bytesOf(c.text))}));
    const ProgramResult r = Launch{{ws.exe}, ws.work, "y"}.run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kShownBanner + c.shown + "[Y/N] Y \r\n");
  }
}

// ---------------------------------------------------------------------------
// Signals.

// A signal while big's file is being written: the program is held at the
// console's flush at a byte among big's dots (standard output a pipe of one
// page that nobody reads, or that nobody reads from any more) when the
// signal comes. Until then nothing new stands at the name. A signal the
// program handles removes the file; SIGKILL leaves it under its temporary
// name. An older file at the name (the auto-run batch, replaced without a
// question) stays as it was, and the program ends by the signal.
TEST(HostSafety, SignalWhileWritingLeavesNothingAtTheName) {
  struct Case {
    int signal;
    const char *name;
    bool older; // a file stands at the name already
  } cases[] = {
      {SIGINT, "big.bin", false},  {SIGTERM, kBatchName, true},
      {SIGQUIT, "big.bin", false}, {SIGHUP, "big.bin", false},
      {SIGPIPE, kBatchName, true}, {SIGKILL, "big.bin", false},
      {SIGKILL, kBatchName, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.name);
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    const int page = fcntl(console[0], F_SETPIPE_SZ, 4096);
    ASSERT_GT(page, 0);
    // Flushes of 4096 bytes each: the pipe takes page / 4096 of them, and
    // with its reader gone not even the first.
    const bool broken = c.signal == SIGPIPE;
    size_t fillers;
    Workspace ws(payloadOf("", fillConsoleUpTo(broken ? 4096 : page + 4096,
                                               c.name, kBig, fillers)));
    if (c.older)
      writeBytes(ws.at(c.name), bytesOf("older"));
    if (broken)
      close(console[0]);

    const pid_t pid = fork();
    if (pid == 0) {
      defaultSignals();
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(console[1], 1);
      dup2(null, 2);
      if (!broken)
        close(console[0]);
      execIn(ws.work, {ws.exe});
    }
    close(console[1]);
    const size_t before = fillers + (c.older ? 1 : 0);
    if (!broken) {
      // Held at the flush once big's file is there beside the fillers.
      for (int waited = 0;
           entriesOf(ws.work).size() < before + 1 && waited < 20000; waited++)
        usleep(1000);
      ASSERT_EQ(entriesOf(ws.work).size(), before + 1);
      if (c.older) {
        EXPECT_EQ(contentOf(ws.at(c.name)), "older");
      } else {
        EXPECT_FALSE(pathExists(ws.at(c.name)));
      }
      kill(pid, c.signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!broken)
      close(console[0]);
    EXPECT_EQ(statusCode(status), 128 + c.signal);
    const std::set<std::string> left = entriesOf(ws.work);
    const size_t temporaries =
        std::count_if(left.begin(), left.end(), [&](const std::string &n) {
          return isTemporaryFor(n, c.name);
        });
    EXPECT_EQ(temporaries, c.signal == SIGKILL ? 1u : 0u);
    EXPECT_EQ(left.size(), before + temporaries);
    EXPECT_EQ(left.count(c.name), c.older ? 1u : 0u);
    if (c.older) {
      EXPECT_EQ(contentOf(ws.at(c.name)), "older");
    }
  }
}

// Ctrl-C at a question on a terminal: the program ends by SIGINT and the
// terminal has its echo back.
TEST(HostSafety, InterruptAtTheQuestionGivesTheTerminalBack) {
  Workspace ws(payloadOf("", {Member::stored("!", bytesOf("Go on?\r\n"))}));
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slaveName = ptsname(master);
  const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  ASSERT_TRUE(t.c_lflag & ECHO);

  const pid_t pid = fork();
  if (pid == 0) {
    defaultSignals();
    setsid();
    const int tty = open(slaveName.c_str(), O_RDWR); // the controlling one
    for (int fd = 0; fd < 3; fd++)
      dup2(tty, fd);
    execIn(ws.work, {ws.exe});
  }
  // The question is out once its text is, and the program waits for a key
  // once echo is off. The terminal shows each line feed as CR LF.
  std::string shown;
  for (int waited = 0; waited < 200; waited++) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0)
        shown.append(buffer, (size_t)n);
    }
    if (shown.find("[Y/N] ") != std::string::npos &&
        tcgetattr(slave, &t) == 0 && !(t.c_lflag & ECHO))
      break;
  }
  EXPECT_NE(shown.find("Go on?\r\r\n[Y/N] "), std::string::npos) << shown;
  EXPECT_FALSE(t.c_lflag & ECHO);
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(statusCode(status), 128 + SIGINT);
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_TRUE(t.c_lflag & ECHO);
  close(slave);
  close(master);
}

// ---------------------------------------------------------------------------
// Replacing an existing file.

// A file that fails, new or replacing an old one after yes at "Overwrite":
// nothing of it is left, and an old file keeps its bytes.
TEST(HostSafety, FailedFileLeavesWhatStoodAtItsName) {
  Member damaged = Member::stored("a.txt", Bytes(5000, 'n'));
  damaged.packed = Bytes(5000, 'N');
  damaged.packedGiven = true;
  struct Case {
    const char *what;
    Member member;
    bool old;
    rlim_t fileSizeLimit;
    std::string shown;
  } cases[] = {
      {"CRC error", damaged, true, RLIM_INFINITY,
       "a.txt Overwrite [Y/N] Y ..CRC Error\r\n"},
      {"full disk", Member::stored("a.txt", Bytes(5000, 'n')), true, 1000,
       "a.txt Overwrite [Y/N] Y Write Error\r\n"},
      {"new, CRC error", damaged, false, RLIM_INFINITY,
       "a.txt ..CRC Error\r\n"},
      {"new, full disk", Member::stored("a.txt", Bytes(5000, 'n')), false, 1000,
       "a.txt Write Error\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws(payloadOf("", {c.member}));
    if (c.old)
      writeBytes(ws.at("a.txt"), bytesOf("old bytes"));
    Launch launch{{ws.exe}, ws.work, "y"};
    launch.fileSizeLimit = c.fileSizeLimit;
    const ProgramResult r = launch.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kShownBanner + c.shown);
    EXPECT_EQ(contentOf(ws.at("a.txt")), c.old ? "old bytes" : "<missing>");
    EXPECT_EQ(entriesOf(ws.work),
              c.old ? std::set<std::string>{"a.txt"} : std::set<std::string>{});
  }
}

// A name as long as the file system allows, 250 bytes of UTF-8 from 86
// stored in code page 437, is written new and replaces an older file, though
// the temporary name it is written under first cannot hold all of it.
TEST(HostSafety, LongNameIsCreatedAndReplaced) {
  std::string stored(82, '\xC4'); // a horizontal line, 3 bytes in UTF-8
  stored += ".txt";
  std::string name;
  for (int i = 0; i < 82; i++)
    name += "\xE2\x94\x80";
  name += ".txt";
  ASSERT_EQ(name.size(), 250u);
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "replaced" : "new");
    Workspace ws(payloadOf("", {Member::stored(stored, bytesOf("new"))}));
    if (old)
      writeBytes(ws.at(name), bytesOf("old"));
    const ProgramResult r =
        Launch{extractCommand(ws, Program::tool, {"--codepage", "CP437"}),
               ws.work, "y"}
            .run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(contentOf(ws.at(name)), "new");
    EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{name});
  }
}

// A member named like the archive, extracted beside it: refused, and the
// archive stays whole.
TEST(HostSafety, TheArchiveBeingReadIsNeverWrittenOver) {
  for (Program program : {Program::stub, Program::tool}) {
    SCOPED_TRACE(program == Program::stub ? "sfxstub" : "sfxtool");
    ScratchDir dir;
    const std::string arc = wrapHostArchive(
        dir, payloadOf("", {Member::stored("SELF.EXE", bytesOf("not me"))}),
        "SELF.EXE");
    Bytes before, after;
    ASSERT_TRUE(readBytes(arc, before));
    const std::vector<std::string> argv =
        program == Program::stub
            ? std::vector<std::string>{arc}
            : std::vector<std::string>{SFX_TOOL_PATH, "extract", "SELF.EXE",
                                       "-d", "."};
    const ProgramResult r = Launch{argv, dir.path, "y"}.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("SELF.EXE Overwrite [Y/N] Y Write Error\r\n"),
              std::string::npos)
        << r.out;
    ASSERT_TRUE(readBytes(arc, after));
    EXPECT_TRUE(before == after);
    EXPECT_EQ(entriesOf(dir.path), std::set<std::string>{"SELF.EXE"});
    if (program == Program::tool) {
      EXPECT_NE(r.err.find("sfxtool: SELF.EXE: not extracted: it is the "
                           "archive being read"),
                std::string::npos)
          << r.err;
    }
  }
}

// ---------------------------------------------------------------------------
// The own file.

// The dynamic loader that starts the host extractor, as its program header
// names it; empty when it has none or is not a 64-bit ELF file.
std::string loaderOf(const std::string &program) {
  Bytes b;
  if (!readBytes(program, b) || b.size() < sizeof(Elf64_Ehdr) ||
      b[EI_CLASS] != ELFCLASS64)
    return "";
  Elf64_Ehdr header;
  std::memcpy(&header, b.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; i++) {
    Elf64_Phdr ph;
    const size_t at = header.e_phoff + (size_t)i * header.e_phentsize;
    if (at + sizeof ph > b.size())
      return "";
    std::memcpy(&ph, b.data() + at, sizeof ph);
    if (ph.p_type == PT_INTERP && ph.p_offset + ph.p_filesz <= b.size())
      return std::string(
          reinterpret_cast<const char *>(b.data()) + ph.p_offset,
          strnlen(reinterpret_cast<const char *>(b.data()) + ph.p_offset,
                  ph.p_filesz));
  }
  return "";
}

// Started through the dynamic loader, as on a file system mounted without
// exec rights, the archive is read from the archive, not from the loader.
TEST(HostSafety, ArchiveStartedThroughTheLoaderReadsItself) {
  const std::string loader = loaderOf(SFX_STUB_PATH);
  if (loader.empty() || !pathExists(loader))
    GTEST_SKIP() << "the host extractor has no dynamic loader to start it";
  Workspace ws(payloadOf("", {Member::stored("a.txt", bytesOf("from me"))}));
  const ProgramResult r = Launch{{loader, ws.exe}, ws.work}.run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kShownBanner + "a.txt .\r\n");
  EXPECT_EQ(contentOf(ws.at("a.txt")), "from me");
}

// An archive cut short where its members would start, or before, holds no
// archive: the program says so on standard error and ends with status 1
// before it starts, rather than reading an archive without members.
TEST(HostSafety, ArchiveCutBeforeItsMembersIsRefused) {
  const Bytes payload = payloadOf("", {Member::stored("a.txt", bytesOf("a"))});
  for (size_t cutBefore : {0, 1, 64}) {
    SCOPED_TRACE(cutBefore);
    Workspace ws(payload);
    Bytes whole;
    ASSERT_TRUE(readBytes(ws.exe, whole));
    const size_t offset = whole.size() - payload.size();
    whole.resize(offset - cutBefore);
    writeBytes(ws.exe, whole);
    const ProgramResult r = Launch{{ws.exe}, ws.work}.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ws.exe + ": no archive behind the extractor: the file " +
                         "has " + std::to_string(whole.size()) +
                         " bytes, the archive starts at byte " +
                         std::to_string(offset) + "\n");
    EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{});
  }
}

} // namespace
