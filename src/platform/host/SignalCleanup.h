// What an interrupted run leaves behind. SIGINT, SIGTERM, SIGQUIT, SIGHUP and
// SIGPIPE (a console that went away) end the run like a write error: the file
// being written is removed and the terminal is given back as it was; then the
// signal ends the process with its default action.
//
// The handler only uses what was prepared here in advance.
#pragma once

#include <csignal>
#include <termios.h>

// Installs the handler for the five signals, each unless the signal was
// ignored when the program started. Installing twice does no harm.
void installSignalCleanup();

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
