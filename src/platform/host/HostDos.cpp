#include "platform/host/HostDos.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
    : tail_(std::move(tail)), ownPath_(std::move(ownPath)) {}

std::string HostDos::hostPath(const char *path) {
  std::string p(path);
  for (char &c : p)
    if (c == '\\')
      c = '/';
  return p;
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

void HostDos::flush() {
  size_t written;
  writeAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(pending_.data()),
           pending_.size(), &written);
  pending_.clear();
}

void HostDos::displayOutput(uint8_t c) {
  pending_ += (char)c;
  if (pending_.size() >= 4096)
    flush();
}

int HostDos::readKey() {
  flush();
  uint8_t c;
  if (isatty(STDIN_FILENO)) {
    termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : kNoMoreKeys;
  }
  ssize_t n;
  do
    n = ::read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? c : kNoMoreKeys;
}

void HostDos::makeDirectory(const char *path) {
  ::mkdir(hostPath(path).c_str(), 0777);
}

bool HostDos::createFile(const char *path, uint8_t, DosHandle *handle) {
  const int fd = ::open(hostPath(path).c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || fd > 0xFFFF)
    return false;
  *handle = (DosHandle)fd;
  return true;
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
  *handle = (DosHandle)fd;
  return true;
}

void HostDos::close(DosHandle handle) { ::close(handle); }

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
  if (handle == kStandardOutput)
    flush();
  size_t done = 0;
  const bool ok =
      writeAll(handle, static_cast<const uint8_t *>(buffer), count, &done);
  *written = (uint16_t)done;
  return ok;
}

void HostDos::deleteFile(const char *path) { ::unlink(hostPath(path).c_str()); }

bool HostDos::seekFromStart(DosHandle handle, uint32_t offset) {
  return ::lseek(handle, (off_t)offset, SEEK_SET) >= 0;
}

void HostDos::seekForward(DosHandle handle, uint32_t offset) {
  ::lseek(handle, (off_t)offset, SEEK_CUR);
}

bool HostDos::pathExists(const char *path) {
  struct stat st;
  return ::stat(hostPath(path).c_str(), &st) == 0;
}

// Only the read-only bit has a meaning here: it takes away the write bits.
void HostDos::setAttributes(const char *path, uint8_t attribute) {
  const std::string p = hostPath(path);
  struct stat st;
  if ((attribute & 0x01) && ::stat(p.c_str(), &st) == 0)
    ::chmod(p.c_str(), st.st_mode & ~(mode_t)0222 & 07777);
}

// The DOS date and time are local time; both access and modification times
// take them.
void HostDos::setDateTime(DosHandle handle, uint16_t time, uint16_t date) {
  struct tm t = {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  if (when == (time_t)-1)
    return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(handle, times);
}

// The only command the extractor hands over is the counted "AUTOVOXT": run
// the batch of that name in the current directory with the shell, passing it
// nothing from the archive, and wait for it.
void HostDos::runCommand(const uint8_t *countedCommand) {
  flush();
  std::string name(reinterpret_cast<const char *>(countedCommand + 1),
                   countedCommand[0]);
  const std::string batch = "./" + name + ".BAT";
  char sh[] = "/bin/sh";
  char *argv[] = {sh, const_cast<char *>(batch.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0)
    return;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void HostDos::endProgram(uint8_t exitCode) {
  flush();
  std::exit(exitCode);
}

const uint8_t *HostDos::commandTail() {
  return reinterpret_cast<const uint8_t *>(tail_.c_str());
}

const char *HostDos::ownPath() {
  return ownPath_.empty() ? nullptr : ownPath_.c_str();
}
