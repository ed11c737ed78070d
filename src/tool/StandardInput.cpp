/*
 * Copies standard input into a temporary file the first time an archive is named "-", and arranges
 * for its removal at exit and on the listed signals. Everything the signal handler touches is
 * prepared before the handler is installed: the path buffer, the flag that says the file exists,
 * and the earlier handlers it restores before raising the signal again.
 */
#include "tool/StandardInput.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE};
const size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Prepared before the handler can run: it reads nothing else.
char copyPath[PATH_MAX];
// Set only while all signals are blocked, so a handler never sees the file made without the flag.
volatile sig_atomic_t copyMade = 0;
struct sigaction before[kSignalCount];

void removeCopy() {
  // The flag is cleared before unlinking, so a later call, such as the atexit one after a handler,
  // unlinks nothing.
  if (copyMade) {
    copyMade = 0;
    ::unlink(copyPath);
  }
}

extern "C" void removeCopyOnSignal(int signal) {
  removeCopy();
  // Restores the earlier disposition and raises the signal again, so the process ends as that
  // signal would otherwise have ended it.
  for (size_t i = 0; i < kSignalCount; i++)
    if (kSignals[i] == signal)
      sigaction(signal, &before[i], nullptr);
  raise(signal);
}

extern "C" void removeCopyAtExit() { removeCopy(); }

void watchSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removeCopyOnSignal;
  sigemptyset(&action.sa_mask);
  // A signal that was ignored on entry stays ignored, for example SIGHUP under nohup.
  for (size_t i = 0; i < kSignalCount; i++)
    if (sigaction(kSignals[i], nullptr, &before[i]) == 0 &&
        before[i].sa_handler != SIG_IGN)
      sigaction(kSignals[i], &action, nullptr);
}

std::string copyStandardInput() {
  const char *dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir && *dir ? dir : "/tmp") + "/sfxtool-stdin-XXXXXX";
  // copyPath is a fixed buffer so that the handler needs no allocation. A longer pattern is
  // refused rather than cut.
  if (pattern.size() >= sizeof copyPath)
    throw std::runtime_error("cannot copy standard input: $TMPDIR is too "
                             "long");
  std::memcpy(copyPath, pattern.c_str(), pattern.size() + 1);
  watchSignals();
  std::atexit(removeCopyAtExit);
  // mkstemp: O_CREAT | O_EXCL, mode 0600.
  sigset_t all, saved;
  sigfillset(&all);
  // Blocking every signal around mkstemp keeps a signal from ending the process between the file's
  // creation and copyMade being set, which would leave the file behind.
  sigprocmask(SIG_BLOCK, &all, &saved);
  const int fd = mkstemp(copyPath);
  // errno is saved before sigprocmask can change it.
  const int made = errno;
  copyMade = fd >= 0;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (fd < 0)
    throw std::runtime_error("cannot copy standard input: " +
                             std::string(std::strerror(made)));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0)
      break;
    if (n < 0 && errno == EINTR)
      continue;
    // Runs only for a positive read, and each short write continues from where the last one ended.
    // A write that returns 0 is reported as ENOSPC.
    for (ssize_t done = 0; n > 0 && done < n;) {
      const ssize_t w = ::write(fd, buffer + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        const int why = w < 0 ? errno : ENOSPC;
        ::close(fd);
        throw std::runtime_error("cannot copy standard input: " +
                                 std::string(std::strerror(why)));
      }
      done += w;
    }
    // A read error other than EINTR ends the copy. The file stays on disk until the atexit handler
    // removes it, because copyMade is still set.
    if (n < 0) {
      const int why = errno;
      ::close(fd);
      throw std::runtime_error("cannot read standard input: " +
                               std::string(std::strerror(why)));
    }
  }
  if (::close(fd) != 0)
    throw std::runtime_error("cannot copy standard input: " +
                             std::string(std::strerror(errno)));
  return copyPath;
}

} // namespace

std::string archivePath(const std::string &name) {
  if (name != "-")
    return name;
  // A function-local static, so the copy is made once and every later "-" gets the same path. If
  // making it throws, the next call tries again.
  static const std::string copy = copyStandardInput();
  return copy;
}
