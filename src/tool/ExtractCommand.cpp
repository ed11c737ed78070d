#include "tool/ExtractCommand.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/MemberHeader.h"
#include "driver/Extractor.h"
#include "driver/Messages.h"
#include "names/ControlEscapes.h"
#include "platform/host/HostDos.h"
#include "reader/ImageDos.h"
#include "reader/MappedArchive.h"
#include "tool/Command.h"
#include "tool/ExitStatus.h"
#include "tool/ExtractorLayout.h"
#include "tool/HelpFormat.h"
#include "tool/NameFlags.h"
#include "tool/Progress.h"
#include "tool/Reports.h"
#include "tool/StandardInput.h"
#include "tool/StandardOutput.h"

namespace {

// The host extractor's services with these changes: the archive is the file
// named on the tool's command line, its payload where the tool found it; no
// command is ever run, so an auto-run batch is extracted and left alone; and
// when quiet, only lines that ask something or end the run with an error are
// shown. A run that ends with an error because a file was refused says why
// on standard error. The run returns its exit status (see run).
//
// Names: each component of a name from the archive is converted by the
// archive's code page, for the file system and the console alike (the
// separators on the console stay as the extractor shows them).
//
// An archive read as UTF-8 has every backslash and slash for a separator:
// the run is told so (RunOptions::namesAreUtf8), and builds its paths and
// makes its directories by that rule, and so do the host's services
// (readNamesAsUtf8), which otherwise take the byte behind a lead byte for
// part of its character.
//
// Choosing: the core asks about each member in the archive's order, the
// message member aside; the tool has read the same members in the same order
// (MemberChoice), so the n-th question is about its n-th member. A member the
// patterns did not choose is skipped, and so is one whose stored name is not
// the one the tool read there.
//
// Overwriting: always replaces what stands at a name without a question;
// never keeps it, the question answered N, and skips the auto-run batch when
// a file stands at its name, since the extractor never asks about the batch.
//
// Going on (--keep-going): a member whose data is damaged ends the core's
// run, its file removed. The core is then run again over the same archive,
// every member up to the damaged one skipped, its message answered Y as it
// was before and nothing of it shown until the next member, and so on to the
// archive's end. A damaged header ends the run for good: nothing behind it
// can be found.
//
// Progress: when standard error is a terminal (and not quiet), a progress
// line there stands for the extractor's lines of members and their dots;
// --verbose shows each member's line, without dots, as it is written. The
// questions, the message and the errors are shown as always.
class ExtractDos : public HostDos {
public:
  ExtractDos(const std::string &tail, const std::string &archive,
             uint32_t payloadStart, const ExtractOptions &options,
             std::unique_ptr<MemberChoice> choice)
      : HostDos(tail.c_str(), archive.c_str()), payloadStart_(payloadStart),
        shown_(printablePath(options.archive)), quiet_(options.quiet),
        yes_(options.yes), keepGoing_(options.keepGoing),
        verbose_(options.verbose), overwrite_(options.overwrite),
        choice_(std::move(choice)), utf8_(!choice_->codec().twoByteRule()),
        progress_("extracting", chosenBytes(*choice_), options.quiet) {
    if (utf8_)
      readNamesAsUtf8();
  }

  // Runs the core to its end, again after each damaged member when going
  // on, and gives the exit status. The core ends every run in endProgram,
  // from however deep in its calls; endProgram jumps back here with
  // longjmp, which is sound because the frames it leaves are the core's,
  // which hold no object with a destructor, and endProgram's own, which has
  // none alive at the jump. The archive, which the core leaves open for the
  // end of the process, is closed here.
  int run() {
    do {
      again_ = false;
      next_ = 0;
      created_ = kNone;
      muted_ = skipThrough_ != kNone;
      const std::unique_ptr<Extractor> x = std::make_unique<Extractor>();
      x->run.options.namesAreUtf8 = utf8_;
      if (setjmp(end_) == 0)
        runExtractorAt(*x, *this, payloadStart_);
      if (archiveOpen_)
        HostDos::close(archive_);
      archiveOpen_ = false;
    } while (again_);
    progress_.finish();
    for (size_t i : damaged_)
      std::fprintf(stderr, "sfxtool: %s: damaged: %s (not kept)\n",
                   shown_.c_str(),
                   choice_->shownName(choice_->members()[i]).c_str());
    if (status_ == exitSuccess && !damaged_.empty())
      status_ = exitDamaged;
    return status_;
  }

  bool openForReading(const char *path, DosHandle *handle) override {
    if (!HostDos::openForReading(path, handle))
      return false;
    archive_ = *handle;
    archiveOpen_ = true;
    return true;
  }

  void close(DosHandle handle) override {
    if (archiveOpen_ && handle == archive_)
      archiveOpen_ = false;
    HostDos::close(handle);
  }

  MemberAnswer chooseMember(const MemberHeader &header,
                            const char *path) override {
    const MemberEntry *m = nextMember(header);
    if (skipThrough_ != kNone && next_ - 1 <= skipThrough_)
      return skipMember;
    muted_ = false;
    if (!m || !choice_->chosen(*m))
      return skipMember;
    current_ = next_ - 1;
    memberAsked_ = true;
    inMember_ = true;
    progress_.setItem(choice_->shownName(*m));
    switch (overwrite_) {
    case Overwrite::always:
      return replaceMember;
    case Overwrite::never:
      return m->batch && pathExists(path) ? skipMember : extractMember;
    case Overwrite::ask:
      break;
    }
    return askAboutMember;
  }

  bool createFile(const char *path, uint8_t attribute,
                  DosHandle *handle) override {
    const bool made = HostDos::createFile(path, attribute, handle);
    if (made)
      created_ = current_;
    return made;
  }

  bool keepFile(const char *path) override {
    created_ = kNone;
    return HostDos::keepFile(path);
  }

  // Between a member's answer and its question nothing of the archive is
  // read; the message's question comes after its header and data.
  uint16_t read(DosHandle handle, void *buffer, uint16_t count) override {
    memberAsked_ = false;
    return HostDos::read(handle, buffer, count);
  }

  // A member's data counts to the progress, and the dot that follows each
  // block is the progress line's to show.
  bool write(DosHandle handle, const void *buffer, uint16_t count,
             uint16_t *written) override {
    if (handle == kStandardOutput && muted_) {
      *written = count;
      return true;
    }
    const bool ok = HostDos::write(handle, buffer, count, written);
    if (handle != kStandardOutput && progress_.shown()) {
      dropDot_ = true;
      flush();
      progress_.advance(*written);
    }
    return ok;
  }

  void runCommand(const uint8_t *) override {}

  void displayOutput(uint8_t c) override {
    if (muted_)
      return;
    if (dropDot_) {
      dropDot_ = false;
      if (c == '.')
        return;
    }
    text_ += (char)c;
    const bool hidden =
        !lineShown_ && (quiet_ || (progress_.shown() && inMember_));
    if (hidden) {
      line_ += (char)c;
    } else {
      progress_.clear();
      HostDos::displayOutput(c);
    }
    if (c == '\n') {
      if (hidden && verbose_ && !quiet_)
        showLine();
      lastLine_ = line_;
      lastText_ = text_;
      line_.clear();
      text_.clear();
      lineShown_ = false;
      inMember_ = false;
    }
  }

  // A question shows the line that asks it. With --yes the message's is
  // answered Y, and so it is when going on, where it was answered before.
  int readKey() override {
    if (!memberAsked_ && (yes_ || skipThrough_ != kNone))
      return 'Y';
    showLine();
    const int key = HostDos::readKey();
    if (!memberAsked_) {
      const int upper = key == kNoMoreKeys ? 'N' : key & ~0x20;
      if (upper == 'Y' || upper == 'N') {
        messageDeclined_ = upper == 'N';
        declinedByKey_ = key != kNoMoreKeys;
      }
    }
    return key;
  }

  [[noreturn]] void endProgram(uint8_t exitCode) override {
    if (exitCode != 0 && keepGoing_ && endedByDamage() && created_ != kNone &&
        created_ + 1 < choice_->members().size()) {
      // The member's file is gone; the line that said so stays.
      showLastLine();
      flush();
      line_.clear();
      text_.clear();
      lineShown_ = false;
      inMember_ = false;
      damaged_.push_back(created_);
      skipThrough_ = created_;
      again_ = true;
      std::longjmp(end_, 1);
    }
    if (exitCode != 0 && endedByDamage() && created_ != kNone)
      damaged_.push_back(created_);
    status_ = finish(exitCode);
    std::longjmp(end_, 1);
  }

protected:
  // Once, for the first question that finds no key.
  void sayKeysEnded() override {
    flush();
    progress_.clear();
    if (memberAsked_)
      std::fputs("sfxtool: standard input has no more keys: questions are "
                 "answered N (--overwrite always replaces existing files, "
                 "--overwrite never keeps them without asking)\n",
                 stderr);
    else
      std::fputs("sfxtool: standard input has no more keys: the message's "
                 "question is answered N, which ends the extraction (-y, or "
                 "a Y on standard input, answers it)\n",
                 stderr);
  }

  size_t hostComponent(const char *stored, size_t length, char *out,
                       size_t room) const override {
    const std::string host =
        choice_->codec().component(std::string(stored, length));
    std::memcpy(out, host.data(), std::min(host.size(), room));
    return host.size();
  }

private:
  static constexpr size_t kNone = SIZE_MAX;

  static uint64_t chosenBytes(const MemberChoice &choice) {
    uint64_t total = 0;
    for (const MemberEntry &m : choice.members())
      if (!m.message && choice.chosen(m))
        total += m.unpackedSize;
    return total;
  }

  // The tool's entry for the member the core asks about next, or null when
  // the two readings part.
  const MemberEntry *nextMember(const MemberHeader &header) {
    const std::vector<MemberEntry> &all = choice_->members();
    while (next_ < all.size() && all[next_].message)
      next_++;
    if (next_ == all.size())
      return nullptr;
    const MemberEntry &m = all[next_++];
    const std::string stored((const char *)header.name, header.nameLength);
    return m.name == stored ? &m : nullptr;
  }

  // Whether the run ended for damage, by the line that said so: a CRC that
  // differs, data cut short, or a damaged header.
  bool endedByDamage() const {
    const std::string &said = text_.empty() ? lastText_ : text_;
    const std::string headerError = std::string(kHeader) + kErrorTail;
    return said.find(kCrcError) != std::string::npos ||
           said.find(kBrokenFile) != std::string::npos ||
           said.find(headerError) != std::string::npos;
  }

  void showLine() {
    if (line_.empty() && lineShown_)
      return;
    progress_.clear();
    for (char c : line_)
      HostDos::displayOutput((uint8_t)c);
    line_.clear();
    lineShown_ = true;
  }

  // The line that ended the run, as far as it was hidden.
  void showLastLine() {
    progress_.clear();
    for (char c : lastLine_)
      HostDos::displayOutput((uint8_t)c);
    lastLine_.clear();
    if (!line_.empty())
      showLine();
  }

  // An error shows the line that says so, and the exit status says what
  // ended the run. Console text that could not be written makes a run that
  // went well end with exitFailure; what stdio holds of standard output is
  // the tool's to flush and close.
  int finish(uint8_t exitCode) {
    progress_.clear();
    if (exitCode != 0)
      showLastLine();
    flush();
    if (exitCode != 0 && *lastRefusal())
      std::fprintf(stderr, "sfxtool: %s\n", lastRefusal());
    int status = exitCode == 0     ? exitSuccess
                 : endedByDamage() ? exitDamaged
                                   : exitFailure;
    if (exitCode == 0 && messageDeclined_) {
      // For want of keys, sayKeysEnded has said so.
      if (declinedByKey_ && !isatty(STDIN_FILENO))
        std::fputs("sfxtool: the message's question was answered N from "
                   "standard input: nothing was extracted (-y answers it "
                   "Y)\n",
                   stderr);
      status = exitIncomplete;
    }
    if (consoleError() != 0) {
      std::fprintf(stderr, "sfxtool: cannot write standard output: %s\n",
                   std::strerror(consoleError()));
      if (status == exitSuccess)
        status = exitFailure;
    }
    runStatus(0); // the console flushed
    return status;
  }

  uint32_t payloadStart_;
  std::string shown_; // the archive's name as given, printable
  bool quiet_, yes_, keepGoing_, verbose_;
  Overwrite overwrite_;
  std::unique_ptr<MemberChoice> choice_;
  // The names are UTF-8: every backslash and slash separates.
  bool utf8_;
  Progress progress_;
  size_t next_ = 0;        // the next of choice_'s members to be asked about
  size_t current_ = kNone; // the member taken last
  size_t created_ = kNone; // the member whose file is being written
  // Going on: the members up to this one are skipped, the console muted
  // until the next; whether the run starts again; the damaged members.
  size_t skipThrough_ = kNone;
  bool muted_ = false, again_ = false;
  std::vector<size_t> damaged_;
  // The archive the core opened, while it is open.
  DosHandle archive_ = 0;
  bool archiveOpen_ = false;
  // A member's answer was given and its question, if any, not yet passed.
  bool memberAsked_ = false;
  // The console line is a member's, and the dot it may show next is one.
  bool inMember_ = false, dropDot_ = false;
  // The message's question was answered N, by a key read.
  bool messageDeclined_ = false, declinedByKey_ = false;
  // The console line being written, as far as it is hidden, and the last
  // one; the same lines whole, for what ended the run.
  std::string line_, lastLine_, text_, lastText_;
  bool lineShown_ = false;
  std::jmp_buf end_;
  int status_ = exitFailure;
};

std::string absolutePath(const std::string &path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer))
    throw std::runtime_error("cannot open " + printablePath(path) + ": " +
                             std::strerror(errno));
  return buffer;
}

// The working directory, noted when made and entered again when gone.
class WorkingDirectory {
public:
  WorkingDirectory() : fd_(::open(".", kFlags | O_CLOEXEC)) {
    if (fd_ < 0)
      throw std::runtime_error(std::string("cannot note the working "
                                           "directory: ") +
                               std::strerror(errno));
  }
  ~WorkingDirectory() {
    if (fchdir(fd_) != 0)
      std::fprintf(stderr,
                   "sfxtool: cannot go back to the working "
                   "directory: %s\n",
                   std::strerror(errno));
    ::close(fd_);
  }
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
#ifdef O_PATH
  static constexpr int kFlags = O_PATH | O_DIRECTORY;
#else
  static constexpr int kFlags = O_RDONLY | O_DIRECTORY;
#endif
  int fd_;
};

void makeDirectoryTree(const std::string &dir) {
  for (size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
    const std::string part = dir.substr(0, cut);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot make directory " + printablePath(part) +
                               ": " + std::strerror(errno));
    if (cut == std::string::npos)
      return;
  }
}

} // namespace

namespace {

// What extract reads before anything is written: the archive, its layout
// and its members. What fails is said on standard error, null returned.
struct OpenedArchive {
  std::string path; // the file to open: "-" is a copy of standard input
  uint32_t payloadStart = 0;
  std::unique_ptr<MemberChoice> choice;
};

std::unique_ptr<OpenedArchive> openForExtract(const ExtractOptions &options) {
  try {
    auto opened = std::make_unique<OpenedArchive>();
    opened->path = absolutePath(archivePath(options.archive));
    const MappedArchive image(opened->path);
    const ArchiveLayout layout = layoutOf(image, options.archive);
    // The extractor reaches its payload with a 32-bit offset.
    if (layout.payloadStart > UINT32_MAX)
      throw std::runtime_error("the payload of " +
                               printablePath(options.archive) +
                               " starts beyond 4 GB");
    opened->payloadStart = (uint32_t)layout.payloadStart;
    opened->choice =
        std::make_unique<MemberChoice>(image, layout, options.names);
    return opened;
  } catch (const std::runtime_error &e) {
    flushStandardOutput();
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return nullptr;
  }
}

} // namespace

int extractArchive(const ExtractOptions &options) {
  std::unique_ptr<OpenedArchive> opened = openForExtract(options);
  if (!opened)
    return exitNoArchive;
  if (!everyPatternMatched(*opened->choice, printablePath(options.archive)))
    return exitNoMatch;

  // The options as the extractor's own command line would carry them.
  std::string tail;
  if (options.keepPaths)
    tail += "-x";
  if (options.restoreAttributes)
    tail += tail.empty() ? "-a" : " -a";
  tail += '\r';

  // The run works in the output directory; the one the tool was started in
  // is the tool's again afterwards.
  const WorkingDirectory home;
  if (!options.directory.empty()) {
    makeDirectoryTree(options.directory);
    if (chdir(options.directory.c_str()) != 0)
      throw std::runtime_error("cannot enter " +
                               printablePath(options.directory) + ": " +
                               std::strerror(errno));
  }
  flushStandardOutput();
  ExtractDos dos(tail, opened->path, opened->payloadStart, options,
                 std::move(opened->choice));
  return dos.run();
}

// Member data written to a descriptor, every byte of it.
class DescriptorSink : public DataSink {
public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  std::string put(const char *bytes, size_t count) override {
    for (size_t done = 0; done < count;) {
      const ssize_t n = ::write(fd_, bytes + done, count - done);
      if (n > 0)
        done += (size_t)n;
      else if (n == 0 || errno != EINTR)
        return n == 0 ? "nothing was written" : std::strerror(errno);
    }
    return "";
  }

private:
  int fd_;
};

int extractToStdout(const ExtractOptions &options) {
  std::unique_ptr<MappedArchive> image;
  ArchiveLayout layout;
  try {
    image = std::make_unique<MappedArchive>(archivePath(options.archive));
    layout = layoutOf(*image, options.archive);
  } catch (const std::runtime_error &e) {
    flushStandardOutput();
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return exitNoArchive;
  }
  const std::string shown = printablePath(options.archive);
  const MemberChoice choice(*image, layout, options.names);
  if (!everyPatternMatched(choice, shown))
    return exitNoMatch;
  MemberWalk walk(*image, layout);
  ImageDos &dos = walk.dos();
  DescriptorSink out(STDOUT_FILENO);
  dos.setSink(&out);
  MemberDecoder decoder(dos);
  MemberEntry m;
  bool damaged = false;
  while (walk.next(decoder.header(), m)) {
    if (!m.message && choice.chosen(m)) {
      const std::string problem = decoder.decode(m);
      if (!dos.sinkError().empty())
        throw std::runtime_error("cannot write standard output: " +
                                 dos.sinkError());
      if (!problem.empty()) {
        std::fprintf(stderr, "sfxtool: %s: %s: %s\n", shown.c_str(),
                     choice.shownName(m).c_str(), problem.c_str());
        damaged = true;
        if (!options.keepGoing)
          return exitDamaged;
      }
    }
  }
  const ArchiveEnd &end = walk.end();
  return reportEnd(shown, endText(end, EndWords::reading,
                                  choice.shownName(end.member))) &&
                 !damaged
             ? exitSuccess
             : exitDamaged;
}

Command addExtractCommand(CLI::App &app, const GlobalOptions &global) {
  struct Flags {
    ExtractOptions extract;
    std::string overwrite = "ask";
    bool junkPaths = false, keepPaths = false;
  };
  const auto flags = std::make_shared<Flags>();
  ExtractOptions &extract = flags->extract;
  CLI::App *cmd = app.add_subcommand(
      "extract", "Extract an archive (host or DOS) with its own extractor; "
                 "the auto-run batch is never run");
  cmd->footer(
      "Names are written as UTF-8, converted from the archive's code page "
      "(--codepage). A member not chosen by a NAME is skipped as a declined "
      "one is; the message is shown and asked whatever is chosen. FILE - "
      "reads the archive from standard input, which then has no keys for "
      "the questions (-y answers the message's).");
  cmd->add_option("FILE", extract.archive,
                  "archive or bare payload; - for standard input")
      ->required();
  addNameFlags(*cmd, extract.names, true);
  CLI::Option *directory =
      cmd->add_option("-d,--directory", extract.directory,
                      "extract into this directory (made if missing)");
  CLI::Option *junkPaths = cmd->add_flag(
      "-j,--junk-paths", flags->junkPaths,
      "drop the stored directories: every file in the output directory");
  CLI::Option *keepPaths =
      cmd->add_flag("-x,--keep-paths", flags->keepPaths,
                    "keep the stored directories (the default)");
  CLI::Option *attributes =
      cmd->add_flag("-a,--attributes", extract.restoreAttributes,
                    "restore the stored attributes (read-only)");
  CLI::Option *overwrite =
      cmd->add_option("--overwrite", flags->overwrite,
                      "an existing file: ask, always replace it, or never "
                      "replace it (with --yes: never unless given)")
          ->check(CLI::IsMember({"ask", "always", "never"}))
          ->capture_default_str();
  CLI::Option *yes = cmd->add_flag(
      "-y,--yes", extract.yes,
      "answer Y to the message's question, for a run nobody watches");
  cmd->add_flag("--keep-going", extract.keepGoing,
                "go on past a damaged member (it is not kept) and name the "
                "damaged ones at the end");
  CLI::Option *verbose =
      cmd->add_flag("-v,--verbose", extract.verbose,
                    "on a terminal, list each member as it is written "
                    "beside the progress line");
  cmd->add_flag("-p,--to-stdout", extract.toStdout,
                "write the chosen members' data to standard output, "
                "checked against their CRCs (the message is left out)")
      ->excludes(directory, junkPaths, keepPaths, attributes, overwrite)
      ->excludes(yes, verbose);
  addExamples(*cmd, {"sfxtool extract SETUP.EXE -d out",
                     "sfxtool extract -y SETUP.EXE -d out --overwrite never",
                     "sfxtool extract SETUP.EXE 'DOCS/*' --exclude '*.BAK'",
                     "sfxtool extract SETUP.EXE README.TXT -p | less"});

  return {cmd, [flags, overwrite, &global] {
            ExtractOptions &extract = flags->extract;
            extract.quiet = global.quiet;
            extract.keepPaths = !flags->junkPaths;
            const std::string &policy = overwrite->count() == 0 && extract.yes
                                            ? "never"
                                            : flags->overwrite;
            extract.overwrite = policy == "always"  ? Overwrite::always
                                : policy == "never" ? Overwrite::never
                                                    : Overwrite::ask;
            if (extract.toStdout) {
              needStandardOutput();
              return extractToStdout(extract);
            }
            return extractArchive(extract);
          }};
}
