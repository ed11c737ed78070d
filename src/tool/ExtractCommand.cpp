#include "tool/ExtractCommand.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "names/ControlEscapes.h"
#include "platform/host/HostDos.h"
#include "reader/ImageDos.h"
#include "reader/MappedArchive.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"
#include "writer/OutputFile.h"

namespace {

// The core reaches the payload by one seek to the offset in its patch block,
// and takes an offset of 0 for a stub never filled in. A bare payload starts
// at byte 0, so the core is shown the archive through a view one byte ahead
// of the payload: it seeks to 1, and the view maps that to the payload's
// first byte, whatever kind of archive holds it.
const uint32_t kViewOffset = 1;

// The host extractor's services with these changes: the archive is the file
// named on the tool's command line, seen through the view above; no command
// is ever run, so an auto-run batch is extracted and left alone; and when
// quiet, only lines that ask something or end the run with an error are
// shown. A run that ends with an error because a file was refused says why
// on standard error.
//
// Names: each component of a name from the archive is converted by the
// archive's code page, for the file system and the console alike (the
// separators on the console stay as the extractor shows them).
//
// Choosing: the core reads a member's header and names its path; a member
// the patterns did not choose (known by where its data starts) is then
// declined as the extractor declines one, its existence reported and the
// question answered N, out of sight: the core skips its data. The auto-run
// batch is never asked about, so an unchosen one is read and checked like
// any member but written nowhere.
//
// Overwriting: always reports no file at the name, so the core goes straight
// to creating it, which replaces an existing file as "Y" does; never answers
// the question N, and keeps a file at the batch's place by taking the batch
// for an unchosen one.
class ExtractDos : public HostDos {
public:
  ExtractDos(std::string tail, std::string archive, size_t payloadStart,
             const ExtractOptions &options,
             std::unique_ptr<MemberChoice> choice)
      : HostDos(std::move(tail), std::move(archive)),
        payloadStart_(payloadStart), quiet_(options.quiet),
        overwrite_(options.overwrite), choice_(std::move(choice)) {
    for (const MemberEntry &m : choice_->members()) {
      if (!choice_->chosen(m))
        unchosen_.insert(m.dataOffset);
      if (m.batch)
        batch_ = m.dataOffset;
    }
  }

  bool openForReading(const char *path, DosHandle *handle) override {
    if (!HostDos::openForReading(path, handle))
      return false;
    archive_ = *handle;
    return true;
  }

  bool seekFromStart(DosHandle handle, uint32_t offset) override {
    if (handle == archive_ && offset >= kViewOffset)
      return lseek(handle, (off_t)(payloadStart_ + offset - kViewOffset),
                   SEEK_SET) >= 0;
    return HostDos::seekFromStart(handle, offset);
  }

  void runCommand(const uint8_t *) override {}

  // The member's line starts; the archive stands at its first data byte.
  void displayPath(const char *path) override {
    memberLine_ = true;
    const size_t at = (size_t)lseek(archive_, 0, SEEK_CUR);
    skipping_ = unchosen_.count(at) != 0 ||
                (at == batch_ && overwrite_ == Overwrite::never &&
                 HostDos::pathExists(path));
    HostDos::displayPath(path);
  }

  void displayOutput(uint8_t c) override {
    if (lineShown_ || (!quiet_ && !skipping_)) {
      HostDos::displayOutput(c);
    } else {
      line_ += (char)c;
    }
    if (c == '\n') {
      lastLine_ = line_;
      line_.clear();
      lineShown_ = false;
      memberLine_ = false;
      skipping_ = false;
    }
  }

  // A question shows the line that asks it; the tool answers those about a
  // member it skips or may not overwrite.
  int readKey() override {
    if (memberLine_ && (skipping_ || overwrite_ == Overwrite::never))
      return 'N';
    showLine();
    return HostDos::readKey();
  }

  bool pathExists(const char *path) override {
    if (skipping_)
      return true;
    if (overwrite_ == Overwrite::always)
      return false;
    return HostDos::pathExists(path);
  }

  bool createFile(const char *path, uint8_t attribute,
                  DosHandle *handle) override {
    if (!skipping_)
      return HostDos::createFile(path, attribute, handle);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || fd > 0xFFFF) {
      if (fd >= 0)
        ::close(fd);
      return false;
    }
    nowhere_ = fd;
    *handle = (DosHandle)fd;
    return true;
  }

  void setDateTime(DosHandle handle, uint16_t time, uint16_t date) override {
    if (handle != nowhere_)
      HostDos::setDateTime(handle, time, date);
  }

  void close(DosHandle handle) override {
    if (handle == nowhere_)
      nowhere_ = -1;
    HostDos::close(handle);
  }

  bool keepFile(const char *path) override {
    return skipping_ || HostDos::keepFile(path);
  }

  void deleteFile(const char *path) override {
    if (!skipping_)
      HostDos::deleteFile(path);
  }

  void setAttributes(const char *path, uint8_t attribute) override {
    if (!skipping_)
      HostDos::setAttributes(path, attribute);
  }

  // An error shows the line that says so. Console text that could not be
  // written makes a run that went well end with exit code 1.
  void endProgram(uint8_t exitCode) override {
    if (exitCode != 0) {
      for (char c : lastLine_)
        HostDos::displayOutput((uint8_t)c);
      showLine();
    }
    flush();
    if (exitCode != 0 && !lastRefusal().empty())
      std::fprintf(stderr, "sfxtool: %s\n", lastRefusal().c_str());
    std::string fault = closeStandardOutput();
    if (consoleError() != 0)
      fault = std::strerror(consoleError());
    if (!fault.empty()) {
      std::fprintf(stderr, "sfxtool: cannot write standard output: %s\n",
                   fault.c_str());
      if (exitCode == 0)
        exitCode = 1;
    }
    HostDos::endProgram(exitCode);
  }

protected:
  // Once, for the first question that finds no key.
  void sayKeysEnded() override {
    flush();
    if (memberLine_)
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

  std::string hostComponent(const std::string &stored) const override {
    return choice_->codec().component(stored);
  }

private:
  void showLine() {
    for (char c : line_)
      HostDos::displayOutput((uint8_t)c);
    line_.clear();
    lineShown_ = true;
  }

  size_t payloadStart_;
  bool quiet_;
  Overwrite overwrite_;
  std::unique_ptr<MemberChoice> choice_;
  // Where the data of each unchosen member starts; of the batch.
  std::set<size_t> unchosen_;
  size_t batch_ = SIZE_MAX;
  DosHandle archive_ = 0xFFFF;
  int nowhere_ = -1; // the output of a batch skipped
  // The console line being written, as far as it is hidden; the last one.
  std::string line_, lastLine_;
  bool lineShown_ = false;
  bool memberLine_ = false; // a member's line, from its path on
  bool skipping_ = false;   // ... skipped out of sight
};

std::string absolutePath(const std::string &path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer))
    throw std::runtime_error("cannot open " + printablePath(path) + ": " +
                             std::strerror(errno));
  return buffer;
}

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

// What the archive's own extractor reads is taken; a reading that finds
// another payload is said, as list says it.
ArchiveLayout layoutOf(const ArchiveImage &image, const std::string &path) {
  ArchiveLayout layout = recogniseArchive(image.data(), image.size());
  if (!layout.disagreement.empty())
    std::fprintf(stderr, "sfxtool: %s: warning: %s\n",
                 printablePath(path).c_str(), layout.disagreement.c_str());
  return layout;
}

} // namespace

void extractArchive(const ExtractOptions &options) {
  const std::string archive = absolutePath(options.archive);
  size_t payloadStart;
  std::unique_ptr<MemberChoice> choice;
  {
    const MappedArchive image(archive);
    const ArchiveLayout layout = layoutOf(image, options.archive);
    payloadStart = layout.payloadStart;
    choice = std::make_unique<MemberChoice>(image, layout, options.names);
  }
  if (!everyPatternMatched(*choice, printablePath(options.archive)))
    std::exit(1);
  if (!options.directory.empty()) {
    makeDirectoryTree(options.directory);
    if (chdir(options.directory.c_str()) != 0)
      throw std::runtime_error("cannot enter " +
                               printablePath(options.directory) + ": " +
                               std::strerror(errno));
  }

  // The options as the extractor's own command line would carry them.
  std::string tail;
  if (options.keepPaths)
    tail += "-x";
  if (options.restoreAttributes)
    tail += tail.empty() ? "-a" : " -a";
  tail += '\r';

  fillStubInfo(stubInfo, kViewOffset, "");

  flushStandardOutput();
  static ExtractDos *dos; // lives until the process ends
  dos = new ExtractDos(tail, archive, payloadStart, options, std::move(choice));
  static Extractor extractor;
  runExtractor(extractor, *dos);
}

void writePayload(const std::string &archive, const std::string &out) {
  const MappedArchive image(archive);
  const ArchiveLayout layout = layoutOf(image, archive);
  AtomicFile file(out, modeFromInput(kDataMode, modeOf(archive)));
  image.copyTo(file, layout.payloadStart);
  file.commit();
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
  MemberScanner scan(image, layout);
  ImageDos &dos = scan.dos();
  DescriptorSink out(STDOUT_FILENO);
  dos.setSink(&out);
  MemberDecoder decoder(dos);
  MemberEntry m;
  while (scan.next(decoder.header(), m)) {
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
    dos.setPosition(m.dataOffset + m.packedSize);
  }
  return reportEnd(shown, scan) ? 0 : 1;
}
