// The DOS services on a POSIX host. Paths keep their DOS form in the core;
// here backslashes become slashes. Console text is buffered and flushed
// before every key read, every write to standard output and at exit, so the
// order on screen is exact. Keys come from the terminal without echo, or from
// standard input when it is not a terminal.
//
// What an archive names is kept inside the output directory (the -e prefix,
// which is the user's own and may hold links, or the current directory):
// every directory below it is opened from the one before without following a
// symbolic link, and a file is only ever created new, never written through
// whatever stands at its name. Every file is written under a temporary name
// beside its own and takes its name only once it is complete, on the disk
// and sound, so whatever ends a run leaves no partial file under a member's
// name, and an older file there as it was. Names and message text reach the
// terminal with their control characters escaped.
//
// It uses the C library and the system's calls alone, so that the static
// extractors carry nothing more; paths live in buffers of PATH_MAX bytes, and
// one that does not fit is refused. It holds the process's signals for as
// long as it lives (SignalCleanup.h): a run that returns leaves the handlers
// as it found them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "platform/host/FixedText.h"
#include "platform/host/PathWalk.h"
#include "port/DosServices.h"

// The front of the temporary name a file is written under, followed by six
// random letters, '-' and the file's own name (shortened to the file
// system's limit). A run that was killed may leave one behind.
inline constexpr char kTemporaryPrefix[] = ".sfx-";

// The command tail in DOS form: at most 127 bytes, the carriage return
// included.
typedef FixedText<128> CommandTail;

class HostDos : public DosServices {
public:
  // tail: the command tail in DOS form, ending with a carriage return;
  // ownPath: the file the program was loaded from, or empty.
  HostDos(const char *tail, const char *ownPath);
  ~HostDos();
  HostDos(const HostDos &) = delete;
  HostDos &operator=(const HostDos &) = delete;

  void flush();

  void displayOutput(uint8_t c) override;
  void displayPath(const char *path) override;
  int readKey() override;
  uint8_t getSwitchCharacter() override { return '/'; }
  void makeDirectory(const char *path) override;
  bool createFile(const char *path, uint8_t attribute,
                  DosHandle *handle) override;
  bool openForReading(const char *path, DosHandle *handle) override;
  void close(DosHandle handle) override;
  uint16_t read(DosHandle handle, void *buffer, uint16_t count) override;
  bool write(DosHandle handle, const void *buffer, uint16_t count,
             uint16_t *written) override;
  void deleteFile(const char *path) override;
  bool keepFile(const char *path) override;
  bool seekFromStart(DosHandle handle, uint32_t offset) override;
  void seekForward(DosHandle handle, uint32_t offset) override;
  bool pathExists(const char *path) override;
  void setAttributes(const char *path, uint8_t attribute) override;
  void setDateTime(DosHandle handle, uint16_t time, uint16_t date) override;
  void resizeMemory(uint16_t) override {}
  void runCommand(const uint8_t *countedCommand) override;
  // Ends the process with runStatus.
  void endProgram(uint8_t exitCode) override;
  void useOutputPrefix(const char *prefix) override;
  const uint8_t *commandTail() override;
  const char *ownPath() override;

  // Why the last file refused by createFile or keepFile was not written, its
  // path as shownPath gives it first, control characters escaped; empty
  // when the last one went well.
  const char *lastRefusal() const { return refusal_.c_str(); }

  // Why console text could not all be written (errno), or 0.
  int consoleError() const { return consoleError_; }

  // The console flushed, the exit status of a run that the core ends with
  // exitCode.
  uint8_t runStatus(uint8_t exitCode);

  // The archive's names are UTF-8: every backslash and slash of a path the
  // core hands over separates (as the core is told by
  // RunOptions::namesAreUtf8), where by default the byte behind a lead byte
  // of a two-byte code page belongs to its character.
  void readNamesAsUtf8() { twoByteRule_ = false; }

  // The program's own options: the auto-run batch is never run; the
  // message's question is answered Y without a key (an overwrite's question
  // still reads one); what reaches standard output through write, the
  // message's text or a member's data, goes nowhere.
  void neverRunBatch() { batchOff_ = true; }
  void answerMessageYes() { messageYes_ = true; }
  void discardWrites() { discard_ = true; }

protected:
  // Says, once per run, that key input has ended for good and questions
  // take the answer N; on standard error, the console flushed first.
  virtual void sayKeysEnded();
  // A component of a name from the archive (length bytes at stored) as the
  // host's file system gets it, written to out as far as room allows; its
  // whole length is returned. The host program keeps the stored bytes. The
  // output prefix is the user's and never passes through here.
  virtual size_t hostComponent(const char *stored, size_t length, char *out,
                               size_t room) const;
  // A path the core hands over as the console and the messages show it: the
  // prefix as given, the archive's components as hostComponent makes them,
  // the separators as they are. False when it does not fit.
  bool shownPath(const char *path, PathText &shown) const;

private:
  size_t prefixLength(const char *path) const;
  bool archivePart(const char *path, char separatorAs, PathText &out) const;
  bool walk(const char *path, PathWalk &w) const;
  bool standsAt(const char *path) const;
  void refuse(const char *path, const char *why);
  void dropOutput();
  void releaseHeldByte();
  void addPending(char c);
  int nextKey();

  CommandTail tail_;
  PathText ownPath_;
  // Console bytes not yet written: flushed once kConsoleBlock are held.
  static const size_t kConsoleBlock = 4096;
  char pending_[kConsoleBlock + 8];
  size_t pendingLength_ = 0;
  // Message text is escaped and written in pieces of this many bytes.
  static const size_t kMessagePiece = 1024;
  PathText prefix_;         // the output prefix of the command line, host form
  bool twoByteRule_ = true; // see readNamesAsUtf8
  bool batchOff_ = false, messageYes_ = false, discard_ = false;
  // The core asks about an overwrite only of a path pathExists found taken,
  // and about nothing else but the message: a question is an overwrite's
  // from then until it has its answer.
  bool overwriteAsked_ = false;

  // The archive opened for reading, never written over.
  bool archiveKnown_ = false;
  dev_t archiveDevice_ = 0;
  ino_t archiveInode_ = 0;

  // The last path pathExists found free, until a file is created.
  PathText absentPath_;

  // The file created last, until it is kept or deleted: whether it replaces
  // what stood at its name, its descriptor until closed, why its data did
  // not reach the disk (an error number, 0 when it did), its directory, the
  // path the core names it by, its name, and the temporary name it is
  // written under.
  bool outputOpen_ = false;
  bool outputReplaces_ = false;
  int outputFd_ = -1;
  int outputSyncError_ = 0;
  Descriptor outputDir_;
  PathText outputPath_, outputName_, outputTemp_;

  // The state of the random letters of temporary names: seeded by the first
  // one this run makes.
  uint64_t seed_ = 0;

  FixedText<2 * PATH_MAX> refusal_;
  // A 0xC2 at the end of a block of message text, held back until the next
  // byte shows whether the pair is a control character.
  bool heldC2_ = false;
  int consoleError_ = 0;

  // Key input ended for good: said once. A question it answered stays the
  // last one until a line ends behind its answer; the message's question
  // ends the run right after its answer, and only there does the run end
  // with such an answer standing.
  bool keysEndedSaid_ = false;
  bool answeredForWantOfKeys_ = false;
};

// Joins arguments as DOS would hand them over: single spaces, then a carriage
// return. False when the tail would not fit DOS's 127 bytes.
bool buildCommandTail(int argc, char **argv, CommandTail &tail);
