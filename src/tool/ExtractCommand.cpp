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
#include "names/ControlEscapes.h"
#include "platform/host/HostDos.h"
#include "reader/ImageDos.h"
#include "reader/MappedArchive.h"
#include "tool/Command.h"
#include "tool/ExtractorLayout.h"
#include "tool/HelpFormat.h"
#include "tool/NameFlags.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

namespace {

// The host extractor's services with these changes: the archive is the file
// named on the tool's command line, its payload where the tool found it; no
// command is ever run, so an auto-run batch is extracted and left alone; and
// when quiet, only lines that ask something or end the run with an error are
// shown. A run that ends with an error because a file was refused says why
// on standard error. The run returns its exit code (see run).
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
class ExtractDos : public HostDos {
public:
  ExtractDos(const std::string &tail, const std::string &archive,
             uint32_t payloadStart, const ExtractOptions &options,
             std::unique_ptr<MemberChoice> choice)
      : HostDos(tail.c_str(), archive.c_str()), payloadStart_(payloadStart),
        quiet_(options.quiet), overwrite_(options.overwrite),
        choice_(std::move(choice)), utf8_(!choice_->codec().twoByteRule()) {
    if (utf8_)
      readNamesAsUtf8();
  }

  // Runs the core to its end and gives the exit code. The core ends every
  // run in endProgram, from however deep in its calls; endProgram jumps back
  // here with longjmp, which is sound because the frames it leaves are the
  // core's, which hold no object with a destructor, and endProgram's own,
  // which has none alive at the jump. The archive, which the core leaves
  // open for the end of the process, is closed here.
  int run() {
    const std::unique_ptr<Extractor> x = std::make_unique<Extractor>();
    x->run.options.namesAreUtf8 = utf8_;
    if (setjmp(end_) == 0)
      runExtractorAt(*x, *this, payloadStart_);
    if (archiveOpen_)
      HostDos::close(archive_);
    archiveOpen_ = false;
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
    if (!m || !choice_->chosen(*m))
      return skipMember;
    memberAsked_ = true;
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

  // Between a member's answer and its question nothing of the archive is
  // read; the message's question comes after its header and data.
  uint16_t read(DosHandle handle, void *buffer, uint16_t count) override {
    memberAsked_ = false;
    return HostDos::read(handle, buffer, count);
  }

  void runCommand(const uint8_t *) override {}

  void displayOutput(uint8_t c) override {
    if (!quiet_ || lineShown_)
      HostDos::displayOutput(c);
    else
      line_ += (char)c;
    if (c == '\n') {
      lastLine_ = line_;
      line_.clear();
      lineShown_ = false;
    }
  }

  // A question shows the line that asks it.
  int readKey() override {
    showLine();
    return HostDos::readKey();
  }

  [[noreturn]] void endProgram(uint8_t exitCode) override {
    status_ = finish(exitCode);
    std::longjmp(end_, 1);
  }

protected:
  // Once, for the first question that finds no key.
  void sayKeysEnded() override {
    flush();
    if (memberAsked_)
      std::fputs("sfxtool: standard input has no more keys: questions are "
                 "answered N (--overwrite always replaces existing files, "
                 "--overwrite never keeps them without asking)\n",
                 stderr);
    else
      std::fputs("sfxtool: standard input has no more keys: the message's "
                 "question is answered N, which ends the extraction (a Y on "
                 "standard input answers it)\n",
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

  void showLine() {
    for (char c : line_)
      HostDos::displayOutput((uint8_t)c);
    line_.clear();
    lineShown_ = true;
  }

  // An error shows the line that says so. Console text that could not be
  // written makes a run that went well end with exit code 1; what stdio
  // holds of standard output is the tool's to flush and close.
  uint8_t finish(uint8_t exitCode) {
    if (exitCode != 0) {
      for (char c : lastLine_)
        HostDos::displayOutput((uint8_t)c);
      showLine();
    }
    flush();
    if (exitCode != 0 && *lastRefusal())
      std::fprintf(stderr, "sfxtool: %s\n", lastRefusal());
    if (consoleError() != 0) {
      std::fprintf(stderr, "sfxtool: cannot write standard output: %s\n",
                   std::strerror(consoleError()));
      if (exitCode == 0)
        exitCode = 1;
    }
    return runStatus(exitCode);
  }

  uint32_t payloadStart_;
  bool quiet_;
  Overwrite overwrite_;
  std::unique_ptr<MemberChoice> choice_;
  // The names are UTF-8: every backslash and slash separates.
  bool utf8_;
  size_t next_ = 0; // the next of choice_'s members to be asked about
  // The archive the core opened, while it is open.
  DosHandle archive_ = 0;
  bool archiveOpen_ = false;
  // A member's answer was given and its question, if any, not yet passed.
  bool memberAsked_ = false;
  // The console line being written, as far as it is hidden; the last one.
  std::string line_, lastLine_;
  bool lineShown_ = false;
  std::jmp_buf end_;
  int status_ = 1;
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

int extractArchive(const ExtractOptions &options) {
  const std::string archive = absolutePath(options.archive);
  uint32_t payloadStart;
  std::unique_ptr<MemberChoice> choice;
  {
    const MappedArchive image(archive);
    const ArchiveLayout layout = layoutOf(image, options.archive);
    // The extractor reaches its payload with a 32-bit offset.
    if (layout.payloadStart > UINT32_MAX)
      throw std::runtime_error("the payload of " +
                               printablePath(options.archive) +
                               " starts beyond 4 GB");
    payloadStart = (uint32_t)layout.payloadStart;
    choice = std::make_unique<MemberChoice>(image, layout, options.names);
  }
  if (!everyPatternMatched(*choice, printablePath(options.archive)))
    return 1;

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
  ExtractDos dos(tail, archive, payloadStart, options, std::move(choice));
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
  const MappedArchive image(options.archive);
  const ArchiveLayout layout = layoutOf(image, options.archive);
  const std::string shown = printablePath(options.archive);
  const MemberChoice choice(image, layout, options.names);
  if (!everyPatternMatched(choice, shown))
    return 1;
  MemberWalk walk(image, layout);
  ImageDos &dos = walk.dos();
  DescriptorSink out(STDOUT_FILENO);
  dos.setSink(&out);
  MemberDecoder decoder(dos);
  MemberEntry m;
  while (walk.next(decoder.header(), m)) {
    if (!m.message && choice.chosen(m)) {
      const std::string problem = decoder.decode(m);
      if (!dos.sinkError().empty())
        throw std::runtime_error("cannot write standard output: " +
                                 dos.sinkError());
      if (!problem.empty()) {
        std::fprintf(stderr, "sfxtool: %s: %s: %s\n", shown.c_str(),
                     choice.shownName(m).c_str(), problem.c_str());
        return 1;
      }
    }
  }
  const ArchiveEnd &end = walk.end();
  return reportEnd(shown, endText(end, EndWords::reading,
                                  choice.shownName(end.member)))
             ? 0
             : 1;
}

Command addExtractCommand(CLI::App &app, const GlobalOptions &global) {
  struct Flags {
    ExtractOptions extract;
    std::string overwrite = "ask";
  };
  const auto flags = std::make_shared<Flags>();
  ExtractOptions &extract = flags->extract;
  CLI::App *cmd = app.add_subcommand(
      "extract", "Extract an archive (host or DOS) with its own extractor; "
                 "the auto-run batch is never run");
  cmd->footer(
      "Names are written as UTF-8, converted from the archive's code page "
      "(--codepage). A member not chosen by a NAME is skipped as a declined "
      "one is; the message is shown and asked whatever is chosen.");
  cmd->add_option("FILE", extract.archive, "archive or bare payload")
      ->required();
  addNameFlags(*cmd, extract.names, true);
  CLI::Option *directory =
      cmd->add_option("-d,--directory", extract.directory,
                      "extract into this directory (made if missing)");
  CLI::Option *keepPaths = cmd->add_flag("-x,--keep-paths", extract.keepPaths,
                                         "keep the stored directories");
  CLI::Option *attributes =
      cmd->add_flag("-a,--attributes", extract.restoreAttributes,
                    "restore the stored attributes (read-only)");
  CLI::Option *overwrite =
      cmd->add_option("--overwrite", flags->overwrite,
                      "an existing file: ask, always replace it, or never "
                      "replace it")
          ->check(CLI::IsMember({"ask", "always", "never"}))
          ->capture_default_str();
  cmd->add_flag("-p,--to-stdout", extract.toStdout,
                "write the chosen members' data to standard output, "
                "checked against their CRCs (the message is left out)")
      ->excludes(directory, keepPaths, attributes, overwrite);
  addExamples(*cmd, {"sfxtool extract SETUP.EXE -d out",
                     "sfxtool extract SETUP.EXE README.TXT -p | less"});

  return {cmd, [flags, &global] {
            ExtractOptions &extract = flags->extract;
            extract.quiet = global.quiet;
            extract.overwrite = flags->overwrite == "always" ? Overwrite::always
                                : flags->overwrite == "never" ? Overwrite::never
                                                              : Overwrite::ask;
            if (extract.toStdout) {
              needStandardOutput();
              return extractToStdout(extract);
            }
            return extractArchive(extract);
          }};
}
