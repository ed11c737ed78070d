#include "tool/ExtractCommand.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "platform/host/HostDos.h"
#include "tool/ArchiveImage.h"
#include "tool/FileIo.h"

namespace {

// The core reaches the payload by one seek to the offset in its patch block,
// and takes an offset of 0 for a stub never filled in. A bare payload starts
// at byte 0, so the core is shown the archive through a view one byte ahead
// of the payload: it seeks to 1, and the view maps that to the payload's
// first byte, whatever kind of archive holds it.
const uint32_t kViewOffset = 1;

// The host extractor's services with three changes: the archive is the file
// named on the tool's command line, seen through the view above; no command
// is ever run, so an auto-run batch is extracted and left alone; and when
// quiet, only lines that ask something or end the run with an error are
// shown. A run that ends with an error because a file was refused says why
// on standard error.
class ExtractDos : public HostDos {
public:
  ExtractDos(std::string tail, std::string archive, size_t payloadStart,
             bool quiet)
      : HostDos(std::move(tail), std::move(archive)),
        payloadStart_(payloadStart), quiet_(quiet) {}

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

  void displayOutput(uint8_t c) override {
    if (!quiet_ || lineShown_) {
      HostDos::displayOutput(c);
    } else {
      line_ += (char)c;
    }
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

  // An error shows the line that says so.
  void endProgram(uint8_t exitCode) override {
    if (quiet_ && exitCode != 0) {
      for (char c : lastLine_)
        HostDos::displayOutput((uint8_t)c);
      showLine();
    }
    if (exitCode != 0 && !lastRefusal().empty()) {
      flush();
      std::fprintf(stderr, "sfxtool: %s\n", lastRefusal().c_str());
    }
    HostDos::endProgram(exitCode);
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
  DosHandle archive_ = 0xFFFF;
  std::string line_, lastLine_;
  bool lineShown_ = false;
};

std::string absolutePath(const std::string &path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer))
    throw std::runtime_error("cannot open " + path + ": " +
                             std::strerror(errno));
  return buffer;
}

void makeDirectoryTree(const std::string &dir) {
  for (size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
    const std::string part = dir.substr(0, cut);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot make directory " + part + ": " +
                               std::strerror(errno));
    if (cut == std::string::npos)
      return;
  }
}

} // namespace

void extractArchive(const ExtractOptions &options) {
  const std::string archive = absolutePath(options.archive);
  size_t payloadStart;
  {
    const ArchiveImage image(archive);
    payloadStart = recogniseArchive(image.data(), image.size()).payloadStart;
  }
  if (!options.directory.empty()) {
    makeDirectoryTree(options.directory);
    if (chdir(options.directory.c_str()) != 0)
      throw std::runtime_error("cannot enter " + options.directory + ": " +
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

  std::fflush(stdout);
  static ExtractDos *dos; // lives until the process ends
  dos = new ExtractDos(tail, archive, payloadStart, options.quiet);
  static Extractor extractor;
  runExtractor(extractor, *dos);
}

void writePayload(const std::string &archive, const std::string &out) {
  const ArchiveImage image(archive);
  const ArchiveLayout layout = recogniseArchive(image.data(), image.size());
  AtomicFile file(out);
  image.copyTo(file, layout.payloadStart);
  file.commit(false);
}
