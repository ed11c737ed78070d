/*
 * Turns a user-given output path into a descriptor to write to: standard output, a descriptor the
 * process already holds, a device or fifo opened in place, or a fresh temporary file beside the
 * end of the path's link chain. AtomicFile tracks the write position and the furthest byte
 * written. For the temporary case, commit truncates the file to the last position, closes it and
 * renames it over the target. Any other path leaves the temporary file to be unlinked by the
 * destructor. The file also holds the helpers this needs: a full-write loop, an unnamed scratch
 * file and the mode rules for outputs.
 */
#include "writer/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "names/ControlEscapes.h"

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and a zero
// return carries no errno, so it is reported as EIO.
void writeAll(int fd, const uint8_t *bytes, size_t count,
              const std::string &name) {
  while (count != 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw std::runtime_error("cannot write " + printablePath(name) + ": " +
                               std::strerror(n < 0 ? errno : EIO));
    bytes += n;
    count -= (size_t)n;
  }
}

int unnamedTemporaryFile() {
  const char *dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir && *dir ? dir : "/tmp") + "/sfxtool.XXXXXX";
  // Unlinking the name right after creation leaves the descriptor as the only reference, so the
  // space is freed when it is closed.
  const int fd = mkostemp(&path[0], O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot create a temporary file in " +
                             printablePath(path.substr(0, path.rfind('/'))) +
                             ": " + std::strerror(errno));
  ::unlink(path.c_str());
  return fd;
}

bool isStandardOutput(const std::string &path) { return path == "-"; }

// The paths a name leads to through its symbolic links, the name first and
// the file it names last, whether that exists or not: a link's own name is
// never replaced, its target is.
static std::vector<std::string> linkChain(const std::string &name) {
  std::vector<std::string> chain{name};
  // After 40 links without reaching a non-link, the loop ends and the name is refused with ELOOP.
  for (int hops = 0; hops < 40; hops++) {
    const std::string &path = chain.back();
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0)
      return chain; // not a link, or nothing there yet
    // A target that fills the whole buffer may have been cut short, and is refused with the same
    // ELOOP error.
    if ((size_t)n == sizeof buffer)
      break;
    std::string target(buffer, (size_t)n);
    const size_t cut = path.rfind('/');
    // A relative target is taken from the link's own directory: a link "out/a" to "b" leads to
    // "out/b".
    if (target[0] != '/' && cut != std::string::npos)
      target = path.substr(0, cut + 1) + target;
    chain.push_back(target);
  }
  throw std::runtime_error("cannot write " + printablePath(name) + ": " +
                           std::strerror(ELOOP));
}

std::string followLinks(const std::string &name) {
  return linkChain(name).back();
}

int namedDescriptor(const std::string &name) {
  // Every path along the chain is checked, so a link pointing at /dev/stdout also yields
  // descriptor 1.
  for (const std::string &path : linkChain(name)) {
    if (path == "/dev/stdin")
      return 0;
    if (path == "/dev/stdout")
      return 1;
    if (path == "/dev/stderr")
      return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
      if (path.compare(0, prefix.size(), prefix) != 0)
        continue;
      const std::string digits = path.substr(prefix.size());
      // At most nine digits, so atoi cannot go beyond an int.
      if (!digits.empty() && digits.size() <= 9 &&
          digits.find_first_not_of("0123456789") == std::string::npos)
        return std::atoi(digits.c_str());
    }
  }
  return -1;
}

static bool sameFile(int fd, int other) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

mode_t modeFromInput(mode_t mode, mode_t input) {
  // For input 0640 and mode 0777, allowed is 0700|0040|0010 = 0750, and the result is 0750.
  mode_t allowed = 0700 | (input & 0066);
  if (input & 0040)
    allowed |= 0010;
  if (input & 0004)
    allowed |= 0001;
  return mode & allowed;
}

mode_t modeOf(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw std::runtime_error("cannot open " + printablePath(path) + ": " +
                             std::strerror(errno));
  return st.st_mode & 07777;
}

// A new file beside target, "TARGET.tmpXXXXXX", created with mode less the
// umask.
static int createTemporary(const std::string &target, mode_t mode,
                           std::string &temp) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The pid and the clock seed a linear congruential generator; each step picks one of 62 letters
  // from bits 33 upward.
  uint64_t seed = ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^
                  ((uint64_t)now.tv_sec << 20);
  for (int attempt = 0; attempt < 100; attempt++) {
    temp = target + ".tmp";
    for (int i = 0; i < 6; i++) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp += letters[(seed >> 33) % 62];
    }
    const int fd =
        ::open(temp.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name clash leads to another try; any other failure returns with errno set for the
    // caller's message. After 100 clashes the result is -1.
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

AtomicFile::AtomicFile(const std::string &path, mode_t mode)
    : name_(printablePath(path)) {
  if (isStandardOutput(path)) {
    name_ = "standard output";
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    onStandardOutput_ = true;
    return;
  }
  // A descriptor of this process, a pipe of the shell's perhaps: written as
  // it stands, at its own position.
  const int named = namedDescriptor(path);
  if (named >= 0) {
    // The copy is placed at 3 or above, so it never lands on 0 to 2. Closing it later leaves the
    // named descriptor open.
    fd_ = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    onStandardOutput_ = sameFile(fd_, STDOUT_FILENO);
    return;
  }
  const std::string target = followLinks(path);
  struct stat st;
  // When stat fails, for instance because nothing exists there yet, the code goes on to the
  // temporary-file path.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode))
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(EISDIR));
    // A device or a fifo: there is nothing to replace, and renaming over it
    // would put a file where the device was.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    onStandardOutput_ = sameFile(fd_, STDOUT_FILENO);
    return;
  }
  std::string temp;
  // The temporary file is created beside the resolved target, not the link, so the rename replaces
  // the file and the link keeps pointing at it.
  fd_ = createTemporary(target, mode, temp);
  if (fd_ < 0)
    throw std::runtime_error("cannot create " + name_ + ": " +
                             std::strerror(errno));
  target_ = target;
  temp_ = temp;
}

AtomicFile::~AtomicFile() {
  if (fd_ < 0 || !ownsFd_)
    return;
  ::close(fd_);
  if (!temp_.empty())
    ::unlink(temp_.c_str());
}

void AtomicFile::write(const uint8_t *bytes, size_t count) {
  writeAll(fd_, bytes, count, name_);
  position_ += count;
  // end_ keeps the furthest byte written, even after a seek moves position_ back.
  end_ = std::max(end_, position_);
}

void AtomicFile::seek(uint64_t position) {
  if (::lseek(fd_, (off_t)position, SEEK_SET) < 0)
    throw std::runtime_error("cannot write " + name_ + ": " +
                             std::strerror(errno));
  position_ = position;
}

void AtomicFile::writeAt(uint64_t position, const Bytes &bytes) {
  // The position is restored so that later plain writes carry on where they left off.
  const uint64_t back = position_;
  seek(position);
  write(bytes);
  seek(back);
}

// Standard output itself is closed, and checked, when the tool ends.
void AtomicFile::commit() {
  const int fd = fd_;
  // fd_ is cleared before anything can throw, so the destructor never closes this descriptor a
  // second time.
  fd_ = -1;
  if (!ownsFd_)
    return;
  if (temp_.empty()) {
    if (::close(fd) != 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    return;
  }
  int error = 0;
  // Bytes beyond the last position are cut off: with end_ 100 and position_ 80, the file is
  // truncated to 80.
  if (end_ > position_ && ::ftruncate(fd, (off_t)position_) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  // The rename happens only when truncation and close both succeeded. Otherwise the temporary file
  // is unlinked, and the target is left as it was.
  if (error == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temp_.c_str());
    throw std::runtime_error("cannot write " + name_ + ": " +
                             std::strerror(error));
  }
}
