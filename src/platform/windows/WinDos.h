// The DOS services on Windows, through the wide-character Win32 API alone
// (KERNEL32, no C library). Paths keep their DOS form in the core: the
// output prefix, which comes from the command line, in UTF-8, and the
// archive's names as the tool reads them (stub/NameRule.h): UTF-8,
// or else code page 932 when every name that is not plain ASCII reads as
// Shift-JIS, else 437. Both become UTF-16
// here, the archive's one component at a time, and each component is
// checked against what Windows reads otherwise than DOS (WindowsNames.h).
//
// What an archive names stays inside the output directory (the -e prefix,
// the user's own, or the current directory): every directory below it is
// opened without following a reparse point (a symbolic link or a junction)
// and held open, so that it cannot be renamed or swapped, until the file in
// it is done. Every file is written under a temporary name beside its own
// and takes its name with MoveFileExW only once it is complete, flushed to
// the disk and sound; Ctrl-C, Ctrl-Break and closing the console remove it.
// Console text goes out with WriteConsoleW, or in the console's code page
// when standard output is redirected, control characters escaped.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "port/DosServices.h"

// Text in UTF-16 in a buffer of fixed size, always closed by a zero; what
// does not fit is cut off and remembered.
template <size_t N> class WideText {
public:
  WideText() { text_[0] = 0; }
  WideText &add(const wchar_t *text, size_t count) {
    if (count > N - 1 - length_) {
      count = N - 1 - length_;
      cutOff_ = true;
    }
    for (size_t i = 0; i < count; i++)
      text_[length_ + i] = text[i];
    length_ += count;
    text_[length_] = 0;
    return *this;
  }
  WideText &add(const wchar_t *text) {
    size_t n = 0;
    while (text[n])
      n++;
    return add(text, n);
  }
  WideText &add(wchar_t c) { return add(&c, 1); }
  // ASCII text.
  WideText &addAscii(const char *text) {
    for (; *text; text++)
      add((wchar_t)(uint8_t)*text);
    return *this;
  }
  WideText &addNumber(uint64_t n) {
    wchar_t digits[20];
    size_t i = 20;
    do
      digits[--i] = (wchar_t)('0' + n % 10);
    while ((n /= 10) != 0);
    return add(digits + i, 20 - i);
  }
  // count bytes in code page codePage.
  WideText &addBytes(const char *bytes, size_t count, UINT codePage);
  void clear() {
    length_ = 0;
    cutOff_ = false;
    text_[0] = 0;
  }
  void cut(size_t count) {
    if (count < length_) {
      length_ = count;
      text_[length_] = 0;
    }
  }
  const wchar_t *c_str() const { return text_; }
  wchar_t *data() { return text_; }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool whole() const { return !cutOff_; }
  bool equals(const WideText &other) const {
    if (other.length_ != length_)
      return false;
    for (size_t i = 0; i < length_; i++)
      if (text_[i] != other.text_[i])
        return false;
    return true;
  }

private:
  wchar_t text_[N];
  size_t length_ = 0;
  bool cutOff_ = false;
};

template <size_t N>
WideText<N> &WideText<N>::addBytes(const char *bytes, size_t count,
                                   UINT codePage) {
  if (count == 0)
    return *this;
  const int room = (int)(N - 1 - length_);
  int made = room > 0 ? MultiByteToWideChar(codePage, 0, bytes, (int)count,
                                            text_ + length_, room)
                      : 0;
  if (made <= 0) {
    cutOff_ = true;
    made = 0;
  }
  length_ += (size_t)made;
  text_[length_] = 0;
  return *this;
}

// Paths of the extractor: the prefix and a name of at most 126 bytes, each
// byte at most one UTF-16 unit, and the temporary name's front.
typedef WideText<1024> WidePath;

// The directories below the output directory that lead to a name, each held
// open while it lives.
struct WinWalk {
  static const int kMaxDepth = 64;
  enum End { reached, missing, refused } end = missing;
  WidePath directory; // where name lies: the base and the components
  WidePath full;      // directory and name
  WideText<260> name; // the last component; empty when the path ends with a
                      // separator
  WidePath problem;   // why not reached, naming the component
  HANDLE held[kMaxDepth];
  int heldCount = 0;

  WinWalk() {}
  WinWalk(const WinWalk &) = delete;
  WinWalk &operator=(const WinWalk &) = delete;
  ~WinWalk() { release(); }
  void release() {
    while (heldCount > 0)
      CloseHandle(held[--heldCount]);
  }
};

class WinDos : public DosServices {
public:
  // tail: the command tail in DOS form (UTF-8), ending with a carriage
  // return; ownPath: the file the program was loaded from, in UTF-8, or
  // empty.
  WinDos(const char *tail, const char *ownPath);
  WinDos(const WinDos &) = delete;
  WinDos &operator=(const WinDos &) = delete;

  // Reads the names of the archive in the own file (else the fallback name)
  // and takes UTF-8, 932 or 437 for them by the rule of NameRule.h. Names in
  // UTF-8 have every backslash and slash for a separator: the run must be
  // told so as well (RunOptions::namesAreUtf8, namesAreUtf8 here).
  void chooseCodePage();
  UINT codePage() const { return codePage_; }
  bool namesAreUtf8() const { return codePage_ == CP_UTF8; }

  // The program's own options: the auto-run batch is never run; the
  // message's question is answered Y without a key (an overwrite's question
  // still reads one); what reaches standard output through write, the
  // message's text or a member's data, goes nowhere.
  void neverRunBatch() { batchOff_ = true; }
  void answerMessageYes() { messageYes_ = true; }
  void discardWrites() { discard_ = true; }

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
  void endProgram(uint8_t exitCode) override;
  void useOutputPrefix(const char *prefix) override;
  const uint8_t *commandTail() override;
  const char *ownPath() override;

private:
  size_t prefixLength(const char *path) const;
  void shownPath(const char *path, WidePath &shown) const;
  bool walk(const char *path, WinWalk &w);
  void makePrefixDirectories();
  void refuse(const WidePath &why);
  void refuse(const char *path, const char *why);
  void dropOutput();
  void addPending(wchar_t c);
  void addShown(const wchar_t *text, size_t length, bool keepLineBreaks);
  int nextKey();
  HANDLE handleOf(DosHandle handle) const;

  static const int kTailSize = 128;
  char tail_[kTailSize];
  char ownPath_[3 * MAX_PATH + 1];
  UINT codePage_ = 437;

  // Console text not yet written.
  static const size_t kConsoleBlock = 2048;
  wchar_t pending_[kConsoleBlock + 16];
  size_t pendingLength_ = 0;
  bool consoleFailed_ = false;
  // The start of a character at the end of a block of message text (a lead
  // byte, or a UTF-8 sequence cut short), held back until the next block
  // brings the rest of it.
  uint8_t heldLength_ = 0;
  char held_[3];

  // The output prefix of the command line: its bytes as the core holds
  // them, and in UTF-16.
  char prefixBytes_[kTailSize];
  size_t prefixByteLength_ = 0;
  WidePath prefix_;
  bool prefixMade_ = false;

  // The archive opened for reading, never written over.
  HANDLE archive_ = INVALID_HANDLE_VALUE;
  bool archiveKnown_ = false;
  DWORD archiveVolume_ = 0, archiveIndexHigh_ = 0, archiveIndexLow_ = 0;

  // The last path pathExists found free, until a file is created.
  char absentPath_[kTailSize * 2];

  // The file created last, until it is kept or deleted.
  bool outputOpen_ = false;
  bool outputReplaces_ = false;
  bool outputFlushFailed_ = false;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  WinWalk outputWalk_;
  char outputPath_[kTailSize * 2];
  WidePath outputTemp_;

  uint64_t seed_ = 0;

  bool keysEndedSaid_ = false;
  bool answeredForWantOfKeys_ = false;

  bool batchOff_ = false, messageYes_ = false, discard_ = false;
  // The core asks about an overwrite only of a path pathExists found taken,
  // and about nothing else but the message: a question is an overwrite's
  // from then until it has its answer.
  bool overwriteAsked_ = false;
};

// Writes UTF-16 text to a console or, redirected, in the console's code
// page (the OEM code page when the process has no console). False when it
// could not all be written.
bool writeWide(HANDLE handle, const wchar_t *text, size_t length);
