#include "platform/host/HostDos.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "archive/DosDateTime.h"
#include "autorun/AutoRunBatch.h"
#include "names/NameBytes.h"
#include "platform/host/SignalCleanup.h"

extern char **environ;

bool buildCommandTail(int argc, char **argv, CommandTail &tail) {
  tail.clear();
  for (int i = 1; i < argc; i++) {
    if (i > 1)
      tail.add(' ');
    tail.add(argv[i]);
  }
  tail.add('\r');
  return tail.whole();
}

HostDos::HostDos(const char *tail, const char *ownPath)
    : tail_(tail), ownPath_(ownPath) {
  installSignalCleanup();
}

// The file being written when the run ends without keeping it goes; the
// signals are the caller's again.
HostDos::~HostDos() {
  if (outputOpen_) {
    const SignalsHeld held;
    if (outputFd_ >= 0)
      ::close(outputFd_);
    ::unlinkat(outputDir_.get(), outputTemp_.c_str(), 0);
    dropOutput();
  }
  removeSignalCleanup();
}

// The POSIX form of a DOS path: backslashes become slashes, where the
// extractor sees separators.
static void hostPath(const char *path, bool twoByteRule, PathText &out) {
  out.clear();
  const size_t length = strlen(path);
  for (size_t start = 0;;) {
    const size_t end = componentEnd(path, length, start, twoByteRule);
    out.add(path + start, end - start);
    if (end == length)
      return;
    out.add('/');
    start = end + 1;
  }
}

// The core says what the prefix is, so that the paths it builds can be told
// apart: the prefix is the user's, the rest the archive's.
void HostDos::useOutputPrefix(const char *prefix) {
  hostPath(prefix, twoByteRule_, prefix_);
}

// The length of the prefix at the front of path, 0 when it does not stand
// there (the batch).
size_t HostDos::prefixLength(const char *path) const {
  if (prefix_.empty())
    return 0;
  PathText host;
  hostPath(path, twoByteRule_, host);
  return strncmp(host.c_str(), prefix_.c_str(), prefix_.size()) == 0
             ? prefix_.size()
             : 0;
}

size_t HostDos::hostComponent(const char *stored, size_t length, char *out,
                              size_t room) const {
  memcpy(out, stored, length < room ? length : room);
  return length;
}

bool HostDos::archivePart(const char *path, char separatorAs,
                          PathText &out) const {
  out.clear();
  path += prefixLength(path);
  const size_t length = strlen(path);
  char component[PATH_MAX];
  for (size_t start = 0;;) {
    const size_t end = componentEnd(path, length, start, twoByteRule_);
    const size_t made =
        hostComponent(path + start, end - start, component, sizeof component);
    if (made > sizeof component)
      return false;
    out.add(component, made);
    if (end == length)
      return out.whole();
    out.add(separatorAs ? separatorAs : path[end]);
    start = end + 1;
  }
}

bool HostDos::shownPath(const char *path, PathText &shown) const {
  PathText archive;
  const bool whole = archivePart(path, 0, archive);
  shown.clear();
  shown.add(path, prefixLength(path)).add(archive.c_str());
  return whole && shown.whole();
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

static void writeText(int fd, const char *text) {
  size_t written;
  writeAll(fd, reinterpret_cast<const uint8_t *>(text), strlen(text), &written);
}

void HostDos::addPending(char c) {
  if (pendingLength_ >= sizeof pending_)
    flush();
  pending_[pendingLength_++] = c;
}

void HostDos::releaseHeldByte() {
  if (heldC2_) {
    heldC2_ = false;
    addPending('\xC2');
  }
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
  writeAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(pending_),
           pendingLength_, &written);
  noteShortWrite(written, pendingLength_, errno, consoleError_);
  pendingLength_ = 0;
}

void HostDos::displayOutput(uint8_t c) {
  if (c == '\n')
    answeredForWantOfKeys_ = false; // the run went on behind the answer
  releaseHeldByte();
  addPending((char)c);
  if (pendingLength_ >= kConsoleBlock)
    flush();
}

void HostDos::displayPath(const char *path) {
  PathText shown;
  shownPath(path, shown);
  char escaped[4 * PATH_MAX];
  const size_t made = escapeControlsTo(shown.c_str(), shown.size(), false,
                                       escaped, sizeof escaped);
  for (size_t i = 0; i < made && i < sizeof escaped; i++)
    displayOutput((uint8_t)escaped[i]);
}

int HostDos::readKey() {
  flush();
  if (messageYes_ && !overwriteAsked_)
    return 'Y';
  const int key = nextKey();
  const int upper = key & ~0x20;
  if (key == kNoMoreKeys || upper == 'Y' || upper == 'N')
    overwriteAsked_ = false;
  answeredForWantOfKeys_ = key == kNoMoreKeys;
  if (answeredForWantOfKeys_ && !keysEndedSaid_) {
    keysEndedSaid_ = true;
    sayKeysEnded();
  }
  return key;
}

void HostDos::sayKeysEnded() {
  flush();
  writeText(STDERR_FILENO,
            "Standard input has ended: questions are answered N\n");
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
// a name alone, in the current directory. False, with the walk refused,
// when the path does not fit.
bool HostDos::walk(const char *path, PathWalk &w) const {
  PathText below, shown;
  if (!archivePart(path, '/', below) || !shownPath(path, shown)) {
    w.end = WalkEnd::refused;
    w.dir.reset();
    w.name.clear();
    w.problem.clear();
    w.problem.add(strerror(ENAMETOOLONG));
    return false;
  }
  walkBelow(prefixLength(path) ? prefix_.c_str() : "", below.c_str(),
            shown.c_str(), w);
  return w.end == WalkEnd::reached;
}

void HostDos::refuse(const char *path, const char *why) {
  PathText shown;
  shownPath(path, shown);
  FixedText<PATH_MAX + 256> text;
  text.add(shown.c_str()).add(": not extracted: ").add(why);
  char escaped[2 * PATH_MAX];
  const size_t made = escapeControlsTo(text.c_str(), text.size(), false,
                                       escaped, sizeof escaped);
  refusal_.clear();
  refusal_.add(escaped, made < sizeof escaped ? made : sizeof escaped);
}

static bool isDotName(const PathText &name) {
  return name.empty() || name.equals(".") || name.equals("..");
}

// The directories of the prefix are the user's and are made as named; those
// below it only through real directories.
void HostDos::makeDirectory(const char *path) {
  PathText host;
  hostPath(path, twoByteRule_, host);
  if (host.size() < prefix_.size() &&
      strncmp(prefix_.c_str(), host.c_str(), host.size()) == 0 &&
      prefix_[host.size()] == '/') {
    ::mkdir(host.c_str(), 0777);
    return;
  }
  PathWalk w;
  if (walk(path, w) && !isDotName(w.name))
    ::mkdirat(w.dir.get(), w.name.c_str(), 0777);
}

// The longest name dir takes.
static size_t nameLimit(int dir) {
  const long limit = fpathconf(dir, _PC_NAME_MAX);
  return limit > 0 ? (size_t)limit : 255;
}

// A fresh file in dir that stands for name while it is written:
// kTemporaryPrefix, six random letters, '-', then as much of name as the
// file system's name limit leaves room for. The letters make it unique;
// seed is their state, seeded on first use.
static int createTemporary(int dir, const PathText &name, PathText &temp,
                           uint64_t &seed) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (seed == 0) {
    // The kernel's random bytes where it gives them (without waiting),
    // else the process and where its stack lies; O_EXCL settles the rest.
    if (syscall(SYS_getrandom, &seed, sizeof seed, 1 /* GRND_NONBLOCK */) !=
        (long)sizeof seed)
      seed = 0;
    seed ^= ((uint64_t)getpid() << 32) ^ (uint64_t)(uintptr_t)&seed;
  }
  const size_t fixed = sizeof kTemporaryPrefix - 1 + 6 + 1;
  const size_t limit = nameLimit(dir);
  const size_t kept =
      utf8Cut(name.c_str(), name.size(), limit > fixed ? limit - fixed : 0);
  for (int attempt = 0; attempt < 100; attempt++) {
    temp.clear();
    temp.add(kTemporaryPrefix);
    for (int i = 0; i < 6; i++) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp.add(letters[(seed >> 33) % 62]);
    }
    temp.add('-').add(name.c_str(), kept);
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
  PathText host;
  hostPath(path, twoByteRule_, host);
  const bool foundAbsent = host.whole() && host.equals(absentPath_.c_str());
  absentPath_.clear();
  PathWalk w;
  if (!walk(path, w)) {
    refuse(path, w.problem.c_str());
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
    refuse(path, strerror(errno));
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
  // Asked of the kernel directly: the C library's faccessat carries a
  // check for programs run with other privileges, which this one never is.
  if (exists && S_ISREG(st.st_mode) &&
      syscall(SYS_faccessat, dir, name, W_OK) != 0) {
    refuse(path, strerror(errno));
    return false;
  }

  PathText temp;
  int fd;
  {
    const SignalsHeld held; // the file and its record come together
    fd = createTemporary(dir, w.name, temp, seed_);
    if (fd < 0) {
      refuse(path, strerror(errno));
      return false;
    }
    if (exists && S_ISREG(st.st_mode) && fchmod(fd, st.st_mode & 0777) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlinkat(dir, temp.c_str(), 0);
      refuse(path, strerror(error));
      return false;
    }
    if (fd > 0xFFFF || !notePendingFile(dir, temp.c_str())) {
      ::close(fd);
      ::unlinkat(dir, temp.c_str(), 0);
      refuse(path, "no handle for it");
      return false;
    }
    outputOpen_ = true;
    outputReplaces_ = exists;
    outputFd_ = fd;
    outputSyncError_ = 0;
    outputDir_.take(w.dir);
    outputPath_ = host;
    outputName_ = w.name;
    outputTemp_ = temp;
  }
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

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// from becomes to in dir, unless something stands at to: an error number, 0
// once done. Where the kernel or the file system cannot rename on that
// condition, a second link made under the new name (which fails as well
// when the name is taken) and the old one removed do the same.
static int renameNew(int dir, const char *from, const char *to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, dir, from, dir, to, RENAME_NOREPLACE) == 0)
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
  PathText host;
  hostPath(path, twoByteRule_, host);
  if (!outputOpen_ || !host.equals(outputPath_.c_str()))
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
                                 : strerror(error));
  }
  dropOutput();
  return error == 0;
}

bool HostDos::openForReading(const char *path, DosHandle *handle) {
  PathText host;
  hostPath(path, twoByteRule_, host);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (discard_ && handle == kStandardOutput) {
    *written = count;
    return true;
  }
  if (handle != kStandardOutput) {
    const bool ok =
        writeAll(handle, static_cast<const uint8_t *>(buffer), count, &done);
    *written = (uint16_t)done;
    return ok;
  }
  // The message: its line breaks and tabs shown as they are, other control
  // characters escaped, a piece at a time. A 0xC2 at the end of a piece
  // waits for the next one, which may start with the rest of a C1
  // character.
  bool carried = heldC2_; // the console's flush must not write it
  heldC2_ = false;
  flush();
  const char *in = static_cast<const char *>(buffer);
  size_t left = count, shownTotal = 0;
  bool ok = true;
  do {
    char text[1 + kMessagePiece], shown[4 * sizeof text];
    size_t length = 0;
    if (carried)
      text[length++] = '\xC2';
    carried = false;
    const size_t take = left < kMessagePiece ? left : kMessagePiece;
    memcpy(text + length, in, take);
    in += take;
    left -= take;
    length += take;
    if (length > 0 && (uint8_t)text[length - 1] == 0xC2) {
      length--;
      carried = true;
    }
    const size_t shownLength =
        escapeControlsTo(text, length, true, shown, sizeof shown);
    size_t piece;
    errno = 0;
    ok = writeAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(shown),
                  shownLength, &piece);
    noteShortWrite(piece, shownLength, errno, consoleError_);
    shownTotal += shownLength;
    done += piece;
    if (!ok || piece < shownLength)
      break;
  } while (left > 0);
  heldC2_ = carried;
  *written = left == 0 && done == shownTotal
                 ? count
                 : (uint16_t)(done < count ? done : count);
  return ok;
}

// The file created last goes, under the temporary name it was written
// under, and whatever stands at its own name stays; any other path only
// through real directories, and a link at its name is removed itself.
void HostDos::deleteFile(const char *path) {
  PathText host;
  hostPath(path, twoByteRule_, host);
  if (outputOpen_ && host.equals(outputPath_.c_str())) {
    const SignalsHeld held;
    ::unlinkat(outputDir_.get(), outputTemp_.c_str(), 0);
    dropOutput();
    return;
  }
  PathWalk w;
  if (walk(path, w) && !isDotName(w.name))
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
  overwriteAsked_ = exists;
  PathText host;
  hostPath(path, twoByteRule_, host);
  if (!exists)
    absentPath_ = host;
  else if (absentPath_.equals(host.c_str()))
    absentPath_.clear();
  return exists;
}

// Whatever stands at the name counts, a symbolic link too, dangling or not;
// a path through anything but real directories does not exist.
bool HostDos::standsAt(const char *path) const {
  if (!*path)
    return false;
  PathWalk w;
  if (!walk(path, w))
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
  PathWalk w;
  if (!walk(path, w) || isDotName(w.name))
    return;
  static const int kAccess[] = {O_RDONLY, O_WRONLY};
  for (int access : kAccess) {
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
  struct tm t;
  memset(&t, 0, sizeof t);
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
  if (batchOff_)
    return;
  FixedText<64> batch;
  batch.add("./").add(kBatchName);
  char sh[] = "/bin/sh";
  char *argv[] = {sh, const_cast<char *>(batch.c_str()), nullptr};
  // vfork and execve, the smallest way to start a program. The child runs
  // none of this program's signal handlers: every signal stays blocked until
  // it has put the caller's mask back, right before execve.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t pid = vfork();
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    execve(sh, argv, environ);
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0)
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

void HostDos::endProgram(uint8_t exitCode) { exit(runStatus(exitCode)); }

const uint8_t *HostDos::commandTail() {
  return reinterpret_cast<const uint8_t *>(tail_.c_str());
}

const char *HostDos::ownPath() {
  return ownPath_.empty() ? nullptr : ownPath_.c_str();
}
