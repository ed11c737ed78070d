/*
 * Reads and writes files for the tool with POSIX calls, turning each failure into a
 * std::runtime_error that names the file through printablePath. AtomicFile is the writer: a
 * regular target is written to a temporary beside it and renamed over it only by commit, while
 * standard output, a descriptor named by path, and devices or fifos are written in place.
 * linkChain serves both AtomicFile and InputSet, so a name is judged by where its symbolic links
 * lead. InputSet keeps the inputs by device and inode so refusal can stop an output that is an
 * input or lies inside an input directory. Standard output's errors gather in one static until
 * closeStandardOutput reports them.
 */
#include "tool/FileIo.h"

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

#include "platform/host/ControlEscapes.h"

// Opens read-only and runs the regular-file test with fstat on the opened descriptor, so the test
// applies to the file actually read; on refusal the descriptor is closed before throwing, and on
// success the caller owns it.
int openRegularFile(const std::string &path, struct stat &st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + printablePath(path) + ": " +
                             std::strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + printablePath(path));
  }
  return fd;
}

Bytes readWholeFile(const std::string &path) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  // Sized from fstat first, but the loop reads until read returns 0, so a file that changed size
  // while being read still comes out whole: one reporting size 0 grows to 65536 on the first pass,
  // and the last resize trims the unused tail.
  Bytes data((size_t)st.st_size);
  size_t done = 0;
  // The try keeps the descriptor from leaking when readSome throws or growing the buffer fails.
  try {
    for (;;) {
      if (done == data.size())
        data.resize(done + 65536); // the file grew since fstat
      const size_t n =
          readSome(fd, data.data() + done, data.size() - done, path);
      if (n == 0)
        break;
      done += n;
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  data.resize(done);
  return data;
}

// Returns what one read gave, 0 meaning end of file; a read interrupted by a signal is retried,
// and any other error is thrown.
size_t readSome(int fd, uint8_t *to, size_t max, const std::string &name) {
  for (;;) {
    const ssize_t n = ::read(fd, to, max);
    if (n >= 0)
      return (size_t)n;
    if (errno != EINTR)
      throw std::runtime_error("cannot read " + printablePath(name) + ": " +
                               std::strerror(errno));
  }
}

void writeAll(int fd, const uint8_t *bytes, size_t count,
              const std::string &name) {
  // Loops because write may take only part of count; a return of 0 is reported as EIO, since
  // retrying it could loop without end.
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

// An unset or empty TMPDIR falls back to /tmp. The name is unlinked at once, so the file has no
// name and goes away when the descriptor is closed; the error message names only the directory,
// cut at the last '/'.
int unnamedTemporaryFile() {
  const char *dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir && *dir ? dir : "/tmp") + "/sfxtool.XXXXXX";
  const int fd = mkostemp(&path[0], O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot create a temporary file in " +
                             printablePath(path.substr(0, path.rfind('/'))) +
                             ": " + std::strerror(errno));
  ::unlink(path.c_str());
  return fd;
}

bool isStandardOutput(const std::string &path) { return path == "-"; }

std::string printablePath(const std::string &path) {
  return escapeControls(path, false);
}

// The first error seen on standard output, kept so a later success cannot hide it; 0 while there
// is none.
static int standardOutputError = 0;

void flushStandardOutput() {
  // A failed flush that left errno at 0 is recorded as EIO.
  if (std::fflush(stdout) != 0 && standardOutputError == 0)
    standardOutputError = errno != 0 ? errno : EIO;
}

std::string closeStandardOutput() {
  flushStandardOutput();
  // ferror is read before fclose, since the stream cannot be asked afterwards, and nothing may be
  // printed to standard output after this call. Returns an empty string when no error was seen,
  // otherwise the first error's text.
  const bool failed = std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && standardOutputError == 0)
    standardOutputError = errno != 0 ? errno : EIO;
  // A write the buffer took in, whose failure came later, left no errno.
  if (failed && standardOutputError == 0)
    standardOutputError = EIO;
  return standardOutputError ? std::strerror(standardOutputError) : "";
}

// Trailing slashes are dropped, but a lone '/' is kept: "a/b//" gives "b", "/" gives "/", "name"
// gives "name".
std::string baseName(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The paths a name leads to through its symbolic links, the name first and
// the file it names last, whether that exists or not: a link's own name is
// never replaced, its target is.
static std::vector<std::string> linkChain(const std::string &name) {
  std::vector<std::string> chain{name};
  // At most 40 links are followed; a longer chain, or a target that fills the whole buffer and may
  // be cut, ends with ELOOP.
  for (int hops = 0; hops < 40; hops++) {
    const std::string &path = chain.back();
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0)
      return chain; // not a link, or nothing there yet
    if ((size_t)n == sizeof buffer)
      break;
    std::string target(buffer, (size_t)n);
    const size_t cut = path.rfind('/');
    // A relative target is taken from the link's directory: link "out/cur" pointing to "v2.bin"
    // adds "out/v2.bin"; a link name with no '/' leaves its target relative to the working
    // directory.
    if (target[0] != '/' && cut != std::string::npos)
      target = path.substr(0, cut + 1) + target;
    chain.push_back(target);
  }
  throw std::runtime_error("cannot write " + printablePath(name) + ": " +
                           std::strerror(ELOOP));
}

static std::string followLinks(const std::string &name) {
  return linkChain(name).back();
}

// The descriptor a path stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N or /proc/self/fd/N, as given or reached through links; -1 for
// any other path.
static int namedDescriptor(const std::string &name) {
  // Every path along the chain is tested, so a link to /dev/stdout counts as descriptor 1.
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
      // At most nine digits keep atoi inside int: "/proc/self/fd/7" gives 7, while "/dev/fd/" or
      // "/dev/fd/x" gives nothing.
      if (!digits.empty() && digits.size() <= 9 &&
          digits.find_first_not_of("0123456789") == std::string::npos)
        return std::atoi(digits.c_str());
    }
  }
  return -1;
}

// Two descriptors are the same file when device and inode agree; a failed fstat counts as
// different.
static bool sameFile(int fd, int other) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Owner bits pass as mode has them; group and other keep read and write only where input has them,
// and execute only where input grants the matching read. Example: mode 0755 with input 0600 allows
// 0700 and gives 0700; with input 0644 it allows 0755 and gives 0755.
mode_t modeFromInput(mode_t mode, mode_t input) {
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
  // Keeps the permission, setuid, setgid and sticky bits of the file the links lead to, dropping
  // its type.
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
  uint64_t seed = ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^
                  ((uint64_t)now.tv_sec << 20);
  // Each attempt draws six letters from a linear congruential step seeded by process id and clock;
  // only EEXIST tries another name, so any other open error returns -1 with errno set, and 100
  // collisions also give -1.
  for (int attempt = 0; attempt < 100; attempt++) {
    temp = target + ".tmp";
    for (int i = 0; i < 6; i++) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp += letters[(seed >> 33) % 62];
    }
    const int fd =
        ::open(temp.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// Chooses how path is written: "-" goes to the tool's own standard output without owning it, a
// descriptor path to a duplicate of that descriptor, an existing directory is refused, any other
// existing non-regular file is opened in place, and everything else gets a temporary beside the
// file the links lead to, so a link stays a link. onStandardOutput_ says whether the bytes end up
// on standard output.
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
    // The duplicate is numbered 3 or higher and is close-on-exec, so closing it at commit leaves
    // the original descriptor open.
    fd_ = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    onStandardOutput_ = sameFile(fd_, STDOUT_FILENO);
    return;
  }
  const std::string target = followLinks(path);
  struct stat st;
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
  // The temporary goes beside the followed target so that the later rename stays within one file
  // system.
  fd_ = createTemporary(target, mode, temp);
  if (fd_ < 0)
    throw std::runtime_error("cannot create " + name_ + ": " +
                             std::strerror(errno));
  target_ = target;
  temp_ = temp;
}

AtomicFile::~AtomicFile() {
  // fd_ is still set here only when commit was not reached: the temporary is removed and the
  // target stays as it was, while standard output is left open.
  if (fd_ < 0 || !ownsFd_)
    return;
  ::close(fd_);
  if (!temp_.empty())
    ::unlink(temp_.c_str());
}

// end_ records the furthest byte ever written, so commit can tell whether a seek back left older
// bytes beyond the final position.
void AtomicFile::write(const uint8_t *bytes, size_t count) {
  writeAll(fd_, bytes, count, name_);
  position_ += count;
  end_ = std::max(end_, position_);
}

void AtomicFile::seek(uint64_t position) {
  if (::lseek(fd_, (off_t)position, SEEK_SET) < 0)
    throw std::runtime_error("cannot write " + name_ + ": " +
                             std::strerror(errno));
  position_ = position;
}

// Writes at position and then returns to where writing was: after 100 bytes, writeAt(0, header)
// leaves position_ at 100, so commit keeps all 100.
void AtomicFile::writeAt(uint64_t position, const Bytes &bytes) {
  const uint64_t back = position_;
  seek(position);
  write(bytes);
  seek(back);
}

// Standard output itself is closed, and checked, when the tool ends.
void AtomicFile::commit() {
  // fd_ is cleared first, so the destructor does nothing afterwards even when this throws.
  const int fd = fd_;
  fd_ = -1;
  if (!ownsFd_)
    return;
  if (temp_.empty()) {
    // A duplicated descriptor or a device has no temporary, so closing is the whole commit, and a
    // failed close is reported.
    if (::close(fd) != 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    return;
  }
  int error = 0;
  // The file ends at the last position: after writing 100 bytes, seek(10) and 5 more bytes, it is
  // cut to 15. Only the first error is kept, and any error unlinks the temporary so the target is
  // untouched.
  if (end_ > position_ && ::ftruncate(fd, (off_t)position_) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temp_.c_str());
    throw std::runtime_error("cannot write " + name_ + ": " +
                             std::strerror(error));
  }
}

// Keyed by device and inode, so one file reached by two names or links is one entry; emplace keeps
// the first path for a duplicate.
void InputSet::add(const std::string &path, const struct stat &st) {
  entries_.emplace(std::make_pair(st.st_dev, st.st_ino),
                   Entry{path, S_ISDIR(st.st_mode)});
}

void InputSet::add(const std::string &path) {
  struct stat st;
  // A path that cannot be stat'd is skipped without a message.
  if (::stat(path.c_str(), &st) == 0)
    add(path, st);
}

// Returns an empty string when output may be written, otherwise the reason; standard output is
// never refused.
std::string InputSet::refusal(const std::string &output) const {
  if (isStandardOutput(output))
    return std::string();
  struct stat st;
  const int named = namedDescriptor(output);
  // A descriptor path is compared by the file it has open and is not checked against directories.
  if (named >= 0) {
    if (fstat(named, &st) == 0) {
      const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
      if (found != entries_.end())
        return std::string("the output is the input ") +
               (found->second.directory ? "directory " : "") +
               printablePath(found->second.path);
    }
    return std::string(); // no place in a directory
  }
  const std::string target = followLinks(output);
  // The followed target is compared, so a link pointing at an input is refused.
  if (::stat(target.c_str(), &st) == 0) {
    const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
    if (found != entries_.end())
      return std::string("the output is the input ") +
             (found->second.directory ? "directory " : "") +
             printablePath(found->second.path);
  }
  // The directory the output goes into, and every one above it.
  const size_t cut = target.rfind('/');
  const std::string parent = cut == std::string::npos ? "."
                             : cut == 0               ? "/"
                                                      : target.substr(0, cut);
  // realpath settles links and ".." in the parent, so the walk up meets the inputs' real
  // directories: with input directory "src" and output "src/sub/out.bin", the walk finds "src" one
  // step above "src/sub".
  char *resolved = realpath(parent.c_str(), nullptr);
  if (!resolved)
    return std::string(); // nowhere to write it: the writing will say so
  std::string dir = resolved;
  std::free(resolved);
  for (;;) {
    if (::stat(dir.c_str(), &st) == 0) {
      const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
      if (found != entries_.end() && found->second.directory)
        return "the output lies inside the input directory " +
               printablePath(found->second.path);
    }
    if (dir == "/")
      return std::string();
    const size_t up = dir.rfind('/');
    // dir is absolute, so a '/' is always found; cutting at position 0 gives "/", which is checked
    // before the loop ends.
    dir = up == 0 ? "/" : dir.substr(0, up);
  }
}
