#include "platform/host/SignalCleanup.h"

#include <string.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE};
const int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Each record is written while its flag is clear, and the flag is set only
// once it is complete. The compiler keeps the order (the handler runs on the
// same thread).
inline void keepOrder() { __atomic_signal_fence(__ATOMIC_SEQ_CST); }

volatile sig_atomic_t pendingSet = 0;
int pendingDir = -1;
char pendingName[512];

volatile sig_atomic_t terminalSet = 0;
termios terminal;

// The dispositions before the first install, and which signals have the
// handler; how many runs want it.
struct sigaction before[kSignalCount];
bool handled[kSignalCount];
int users = 0;

extern "C" void onSignal(int signal) {
  if (pendingSet)
    unlinkat(pendingDir, pendingName, 0);
  if (terminalSet)
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
  // Blocked while this handler runs, the signal raised again is delivered
  // as it returns, under the disposition it had before the run.
  for (int i = 0; i < kSignalCount; i++)
    if (kSignals[i] == signal) {
      sigaction(signal, &before[i], nullptr);
      handled[i] = false;
    }
  raise(signal);
}

} // namespace

void installSignalCleanup() {
  if (users++ > 0)
    return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals)
    sigaddset(&action.sa_mask, s);
  for (int i = 0; i < kSignalCount; i++) {
    handled[i] = false;
    if (sigaction(kSignals[i], nullptr, &before[i]) != 0 ||
        before[i].sa_handler == SIG_IGN)
      continue;
    handled[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void removeSignalCleanup() {
  if (users == 0 || --users > 0)
    return;
  clearPendingFile();
  clearTerminalSettings();
  for (int i = 0; i < kSignalCount; i++) {
    if (handled[i])
      sigaction(kSignals[i], &before[i], nullptr);
    handled[i] = false;
  }
  memset(before, 0, sizeof before);
}

bool notePendingFile(int dir, const char *name) {
  pendingSet = 0;
  keepOrder();
  const size_t length = strlen(name);
  if (length >= sizeof pendingName)
    return false;
  memcpy(pendingName, name, length + 1);
  pendingDir = dir;
  keepOrder();
  pendingSet = 1;
  return true;
}

void clearPendingFile() {
  pendingSet = 0;
  keepOrder();
  pendingName[0] = '\0';
  pendingDir = -1;
}

void noteTerminalSettings(const termios &saved) {
  terminalSet = 0;
  keepOrder();
  terminal = saved;
  keepOrder();
  terminalSet = 1;
}

void clearTerminalSettings() {
  terminalSet = 0;
  keepOrder();
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kSignals)
    sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
