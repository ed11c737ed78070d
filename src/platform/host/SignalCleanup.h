// What an interrupted run leaves behind. SIGINT, SIGTERM, SIGQUIT, SIGHUP and
// SIGPIPE (a console that went away) end the run like a write error: the file
// being written is removed and the terminal is given back as it was; then the
// signal is raised again under the disposition it had before the run, which
// for a program of its own is the default action: the process ends.
//
// The handler only uses what was prepared here in advance. The records are
// process-wide, as signals are; a run that returns (sfxtool extract) takes
// its handlers away again and leaves none of them behind.
#pragma once

#include <signal.h>
#include <termios.h>

// Installs the handler for the five signals, each unless the signal is
// ignored, noting the disposition each had. Installed while any run lives:
// each install is matched by a removeSignalCleanup, and the last one gives
// every signal the disposition it had before the first.
void installSignalCleanup();
void removeSignalCleanup();

// name (one component) in the directory dir is removed if a signal comes.
// False when the name does not fit the prepared buffer.
bool notePendingFile(int dir, const char *name);
void clearPendingFile();

// The terminal settings that a signal restores on standard input.
void noteTerminalSettings(const termios &saved);
void clearTerminalSettings();

// Holds the five signals back while it lives, so that a file and the record
// of it come and go together; one that came meanwhile is handled at the end.
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
  sigset_t saved_;
};
