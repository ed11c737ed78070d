#include "platform/host/SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE};

// Each record is written while its flag is clear, and the flag is set only
// once it is complete.
volatile sig_atomic_t pendingSet = 0;
int pendingDir = -1;
char pendingName[512];

volatile sig_atomic_t terminalSet = 0;
termios terminal;

extern "C" void onSignal(int signal) {
  if (pendingSet)
    unlinkat(pendingDir, pendingName, 0);
  if (terminalSet)
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
  // Blocked while this handler runs, the signal raised again is delivered as
  // it returns, now with the default action.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

} // namespace

void installSignalCleanup() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals)
    sigaddset(&action.sa_mask, s);
  for (int s : kSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &action, nullptr);
  }
}

bool notePendingFile(int dir, const char *name) {
  pendingSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t length = std::strlen(name);
  if (length >= sizeof pendingName)
    return false;
  std::memcpy(pendingName, name, length + 1);
  pendingDir = dir;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingSet = 1;
  return true;
}

void clearPendingFile() {
  pendingSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void noteTerminalSettings(const termios &saved) {
  terminalSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminalSet = 1;
}

void clearTerminalSettings() {
  terminalSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kSignals)
    sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
