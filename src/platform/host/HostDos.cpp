#include "platform/host/HostDos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "archive/DosDateTime.h"
#include "autorun/AutoRunBatch.h"
#include "names/ControlEscapes.h"
#include "names/PathComponents.h"
#include "names/Utf8.h"
#include "platform/host/SignalCleanup.h"

extern char **environ;

static const size_t kMaxTail = 127;

bool buildCommandTail(int argc, char **argv, std::string &tail) {
  tail.clear();
  for (int i = 1; i < argc; i++) {
    if (i > 1)
      tail += ' ';
    tail += argv[i];
  }
  tail += '\r';
  return tail.size() <= kMaxTail;
}

HostDos::HostDos(std::string tail, std::string ownPath)
    : tail_(std::move(tail)), ownPath_(std::move(ownPath)) {
  installSignalCleanup();
}

// The core says what the prefix is, so that the paths it builds can be told
// apart: the prefix is the user's, the rest the archive's.
void HostDos::useOutputPrefix(const char *prefix) {
  prefix_ = hostPath(prefix);
}

std::string HostDos::hostPath(const char *path) {
  return mapComponents(
      path, [](const std::string &c) { return c; }, '/');
}

// The prefix is the user's, the rest the archive's: the length of the
// prefix at the front of path, 0 when it does not stand there (the batch).
size_t HostDos::prefixLength(const char *path) const {
  return !prefix_.empty() &&
                 hostPath(path).compare(0, prefix_.size(), prefix_) == 0
             ? prefix_.size()
             : 0;
}

std::string HostDos::archivePart(const char *path, char separatorAs) const {
  return mapComponents(
      path + prefixLength(path),
      [this](const std::string &c) { return hostComponent(c); }, separatorAs);
}

std::string HostDos::shownPath(const char *path) const {
  return std::string(path, prefixLength(path)) + archivePart(path, 0);
}

static bool writeAll(int fd, const uint8_t *bytes, size_t count,
                     size_t *written) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *written = done;
      return done != 0 || errno == ENOSPC; // a full disk is a short write
    }
    if (n == 0)
      break;
    done += (size_t)n;
  }
  *written = done;
  return true;
}

void HostDos::releaseHeldByte() {
  if (heldC2_)
    pending_ += '\xC2';
  heldC2_ = false;
}

// The console's failures are kept, not acted on: the extractor goes on.
static void noteShortWrite(size_t written, size_t count, int error, int &kept) {
  if (written < count && kept == 0)
    kept = error != 0 ? error : EIO;
}

void HostDos::flush() {
  releaseHeldByte();
  size_t written;
  errno = 0;
  writeAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(pending_.data()),
           pending_.size(), &written);
  noteShortWrite(written, pending_.size(), errno, consoleError_);
  pending_.clear();
}

void HostDos::displayOutput(uint8_t c) {
  if (c == '\n')
    answeredForWantOfKeys_ = false; // the run went on behind the answer
  releaseHeldByte();
  pending_ += (char)c;
  if (pending_.size() >= 4096)
    flush();
}

void HostDos::displayPath(const char *path) {
  for (char c : escapeControls(shownPath(path), false))
    displayOutput((uint8_t)c);
}

int HostDos::readKey() {
  flush();
  const int key = nextKey();
  answeredForWantOfKeys_ = key == kNoMoreKeys;
  if (answeredForWantOfKeys_ && !keysEndedSaid_) {
    keysEndedSaid_ = true;
    sayKeysEnded();
  }
  return key;
}

void HostDos::sayKeysEnded() {
  flush();
  std::fputs("Standard input has ended: questions are answered N\n", stderr);
}

int HostDos::nextKey() {
  uint8_t c;
  if (isatty(STDIN_FILENO)) {
    termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    noteTerminalSettings(saved); // a signal while waiting gives them back
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    clearTerminalSettings();
    return n == 1 ? c : kNoMoreKeys;
  }
  ssize_t n;
  do
    n = ::read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? c : kNoMoreKeys;
}

// A member's path is the prefix and a name from the archive; the batch's is
// a name alone, in the current directory.
PathWalk HostDos::walk(const char *path) const {
  const std::string base = prefixLength(path) ? prefix_ : "";
  return walkBelow(base, archivePart(path, '/'), shownPath(path));
}

void HostDos::refuse(const char *path, const std::string &why) {
  refusal_ = escapeControls(shownPath(path) + ": not extracted: " + why, false);
}

static bool isDotName(const std::string &name) {
  return name.empty() || name == "." || name == "..";
}

// The directories of the prefix are the user's and are made as named; those
// below it only through real directories.
void HostDos::makeDirectory(const char *path) {
  const std::string host = hostPath(path);
  if (host.size() < prefix_.size() &&
      prefix_.compare(0, host.size(), host) == 0 &&
      prefix_[host.size()] == '/') {
    ::mkdir(host.c_str(), 0777);
    return;
  }
  const PathWalk w = walk(path);
  if (w.end == WalkEnd::reached && !isDotName(w.name))
    ::mkdirat(w.dir.get(), w.name.c_str(), 0777);
}

// The longest name dir takes.
static size_t nameLimit(int dir) {
  const long limit = fpathconf(dir, _PC_NAME_MAX);
  return limit > 0 ? (size_t)limit : 255;
}

// A fresh file in dir that stands for name while it is written:
// kTemporaryPrefix, six random letters, '-', then as much of name as the
// file system's name limit leaves room for. The letters make it unique.
static int createTemporary(int dir, const std::string &name,
                           std::string &temp) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint64_t seed = 0;
  if (seed == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    seed = ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^
           ((uint64_t)now.tv_sec << 20) ^ (uint64_t)(uintptr_t)&now;
  }
  const size_t fixed = sizeof kTemporaryPrefix - 1 + 6 + 1;
  const size_t limit = nameLimit(dir);
  const std::string kept =
      name.substr(0, utf8Cut(name, limit > fixed ? limit - fixed : 0));
  for (int attempt = 0; attempt < 100; attempt++) {
    temp = kTemporaryPrefix;
    for (int i = 0; i < 6; i++) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp += letters[(seed >> 33) % 62];
    }
    temp += '-';
    temp += kept;
    const int fd =
        ::openat(dir, temp.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// Every file is written under a temporary name beside its own (see
// keepFile), so that nothing but a complete and sound file ever stands at a
// member's name. What stands there already is replaced only when the core
// asked about it (or never asks, as for the batch); a directory, a file that
// may not be written, and the archive itself are refused.
bool HostDos::createFile(const char *path, uint8_t, DosHandle *handle) {
  dropOutput();
  refusal_.clear();
  const std::string host = hostPath(path);
  const bool foundAbsent = host == absentPath_;
  absentPath_.clear();
  PathWalk w = walk(path);
  if (w.end != WalkEnd::reached) {
    refuse(path, w.problem);
    return false;
  }
  if (isDotName(w.name)) {
    refuse(path, "the name is a directory");
    return false;
  }
  const int dir = w.dir.get();
  const char *name = w.name.c_str();
  struct stat st;
  const bool exists = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    refuse(path, std::strerror(errno));
    return false;
  }
  if (exists && foundAbsent) {
    refuse(path, "something appeared at its name meanwhile");
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    refuse(path, "it is a directory");
    return false;
  }
  if (exists && archiveKnown_ && st.st_dev == archiveDevice_ &&
      st.st_ino == archiveInode_) {
    refuse(path, "it is the archive being read");
    return false;
  }
  if (exists && S_ISREG(st.st_mode) &&
      faccessat(dir, name, W_OK, AT_EACCESS) != 0) {
    refuse(path, std::strerror(errno));
    return false;
  }

  std::string temp;
  int fd;
  {
    const SignalsHeld held; // the file and its record come together
    fd = createTemporary(dir, w.name, temp);
    if (fd < 0) {
      refuse(path, std::strerror(errno));
      return false;
    }
    if (exists && S_ISREG(st.st_mode) && fchmod(fd, st.st_mode & 0777) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlinkat(dir, temp.c_str(), 0);
      refuse(path, std::strerror(error));
      return false;
    }
    if (fd > 0xFFFF || !notePendingFile(dir, temp.c_str())) {
      ::close(fd);
      ::unlinkat(dir, temp.c_str(), 0);
      refuse(path, "no handle for it");
      return false;
    }
  }
  outputOpen_ = true;
  outputReplaces_ = exists;
  outputFd_ = fd;
  outputSyncError_ = 0;
  outputDir_ = std::move(w.dir);
  outputPath_ = host;
  outputName_ = w.name;
  outputTemp_ = temp;
  *handle = (DosHandle)fd;
  return true;
}

void HostDos::dropOutput() {
  clearPendingFile();
  outputOpen_ = false;
  outputReplaces_ = false;
  outputFd_ = -1;
  outputSyncError_ = 0;
  outputDir_.reset();
  outputPath_.clear();
  outputName_.clear();
  outputTemp_.clear();
}

// from becomes to in dir, unless something stands at to: an error number, 0
// once done. Where the file system cannot rename on that condition, a second
// link made under the new name (which fails as well when the name is taken)
// and the old one removed do the same.
static int renameNew(int dir, const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return errno;
#endif
  if (::linkat(dir, from, dir, to, 0) != 0)
    return errno;
  ::unlinkat(dir, from, 0);
  return 0;
}

// The file, complete and sound, takes its name now, in one step: a new one
// only while that name is still free, a replacement over what was asked
// about. Its data reached the disk when it was closed, so that no crash
// leaves less than the whole file under the name.
bool HostDos::keepFile(const char *path) {
  if (!outputOpen_ || hostPath(path) != outputPath_)
    return true;
  const SignalsHeld held;
  const int dir = outputDir_.get();
  const char *temp = outputTemp_.c_str(), *name = outputName_.c_str();
  int error = outputSyncError_;
  if (error == 0 && outputReplaces_)
    error = ::renameat(dir, temp, dir, name) == 0 ? 0 : errno;
  else if (error == 0)
    error = renameNew(dir, temp, name);
  if (error != 0) {
    ::unlinkat(dir, temp, 0);
    refuse(path, error == EEXIST ? "something appeared at its name meanwhile"
                                 : std::strerror(error));
  }
  dropOutput();
  return error == 0;
}

bool HostDos::openForReading(const char *path, DosHandle *handle) {
  const int fd = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd > 0xFFFF) {
    ::close(fd);
    return false;
  }
  archiveKnown_ = true;
  archiveDevice_ = st.st_dev;
  archiveInode_ = st.st_ino;
  *handle = (DosHandle)fd;
  return true;
}

// The file being written has its data on the disk before it can be kept.
void HostDos::close(DosHandle handle) {
  if (outputOpen_ && handle == outputFd_) {
    int synced;
    do
      synced = ::fdatasync(handle);
    while (synced != 0 && errno == EINTR);
    if (synced != 0)
      outputSyncError_ = errno;
    outputFd_ = -1;
  }
  ::close(handle);
}

uint16_t HostDos::read(DosHandle handle, void *buffer, uint16_t count) {
  uint8_t *bytes = static_cast<uint8_t *>(buffer);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, bytes + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done = (uint16_t)(done + n);
  }
  return done;
}

bool HostDos::write(DosHandle handle, const void *buffer, uint16_t count,
                    uint16_t *written) {
  size_t done = 0;
  if (handle != kStandardOutput) {
    const bool ok =
        writeAll(handle, static_cast<const uint8_t *>(buffer), count, &done);
    *written = (uint16_t)done;
    return ok;
  }
  // The message: its line breaks and tabs shown as they are, other control
  // characters escaped. A 0xC2 at the end waits for the next block, which
  // may start with the rest of a C1 character.
  std::string text;
  if (heldC2_)
    text += '\xC2';
  heldC2_ = false;
  flush();
  text.append(static_cast<const char *>(buffer), count);
  if (!text.empty() && (uint8_t)text.back() == 0xC2) {
    text.pop_back();
    heldC2_ = true;
  }
  const std::string shown = escapeControls(text, true);
  errno = 0;
  const bool ok =
      writeAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(shown.data()),
               shown.size(), &done);
  noteShortWrite(done, shown.size(), errno, consoleError_);
  *written =
      done == shown.size() ? count : (uint16_t)std::min(done, (size_t)count);
  return ok;
}

// The file created last goes, under the temporary name it was written
// under, and whatever stands at its own name stays; any other path only
// through real directories, and a link at its name is removed itself.
void HostDos::deleteFile(const char *path) {
  if (outputOpen_ && hostPath(path) == outputPath_) {
    const SignalsHeld held;
    ::unlinkat(outputDir_.get(), outputTemp_.c_str(), 0);
    dropOutput();
    return;
  }
  const PathWalk w = walk(path);
  if (w.end == WalkEnd::reached && !isDotName(w.name))
    ::unlinkat(w.dir.get(), w.name.c_str(), 0);
}

bool HostDos::seekFromStart(DosHandle handle, uint32_t offset) {
  return ::lseek(handle, (off_t)offset, SEEK_SET) >= 0;
}

void HostDos::seekForward(DosHandle handle, uint32_t offset) {
  ::lseek(handle, (off_t)offset, SEEK_CUR);
}

// A path found free is remembered: a file created there replaces nothing.
bool HostDos::pathExists(const char *path) {
  const bool exists = standsAt(path);
  if (!exists)
    absentPath_ = hostPath(path);
  else if (absentPath_ == hostPath(path))
    absentPath_.clear();
  return exists;
}

// Whatever stands at the name counts, a symbolic link too, dangling or not;
// a path through anything but real directories does not exist.
bool HostDos::standsAt(const char *path) const {
  if (!*path)
    return false;
  const PathWalk w = walk(path);
  if (w.end != WalkEnd::reached)
    return false;
  if (w.name.empty()) // the directory itself
    return true;
  struct stat st;
  return fstatat(w.dir.get(), w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Only the read-only bit has a meaning here: it takes away the write bits,
// of a regular file at the name and never of what a link points to.
void HostDos::setAttributes(const char *path, uint8_t attribute) {
  if (!(attribute & kReadOnlyAttribute))
    return;
  const PathWalk w = walk(path);
  if (w.end != WalkEnd::reached || isDotName(w.name))
    return;
  for (int access : {O_RDONLY, O_WRONLY}) {
    const int fd = ::openat(w.dir.get(), w.name.c_str(),
                            access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      fchmod(fd, st.st_mode & ~(mode_t)0222 & 07777);
    ::close(fd);
    return;
  }
}

// The DOS date and time are local time; both access and modification times
// take them.
void HostDos::setDateTime(DosHandle handle, uint16_t time, uint16_t date) {
  const DosDateTime d = unpackDosDateTime(date, time);
  struct tm t = {};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  if (when == (time_t)-1)
    return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(handle, times);
}

// The only command the extractor hands over is the auto-run batch's name in
// front of its dot: run the batch, kBatchName in the current directory, with
// the shell, passing it nothing from the archive, and wait for it.
void HostDos::runCommand(const uint8_t *) {
  flush();
  const std::string batch = std::string("./") + kBatchName;
  char sh[] = "/bin/sh";
  char *argv[] = {sh, const_cast<char *>(batch.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0)
    return;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The message's question answered N because no key was left is no answer
// of the user's: the archive stays unextracted, and a host program says so
// by its exit status (on DOS it ends with 0).
uint8_t HostDos::runStatus(uint8_t exitCode) {
  flush();
  if (exitCode == 0 && answeredForWantOfKeys_)
    exitCode = 1;
  return exitCode;
}

void HostDos::endProgram(uint8_t exitCode) { std::exit(runStatus(exitCode)); }

const uint8_t *HostDos::commandTail() {
  return reinterpret_cast<const uint8_t *>(tail_.c_str());
}

const char *HostDos::ownPath() {
  return ownPath_.empty() ? nullptr : ownPath_.c_str();
}
