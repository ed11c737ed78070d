#include "platform/windows/WinDos.h"

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "archive/StubInfo.h"
#include "autorun/AutoRunBatch.h"
#include "names/NameBytes.h"
#include "platform/windows/WindowsNames.h"
#include "stub/NameRule.h"

namespace {

// The handles the core is given: standard output is its own, the archive
// and the file being written have these.
const DosHandle kArchiveHandle = 5;
const DosHandle kOutputHandle = 6;

// How Windows ends a process that Ctrl-C ended.
const UINT kControlCExit = 0xC000013A;

// What Ctrl-C, Ctrl-Break or closing the console finds to undo: the file
// being written, under its temporary name, and the console's input mode
// while a key is read. The lock keeps a file and its record together.
CRITICAL_SECTION cleanupLock;
bool pendingFile;
wchar_t pendingTemp[1024];
HANDLE keyInput;
DWORD keyInputMode;
bool keyInputModeSaved;

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    break;
  default:
    return FALSE;
  }
  EnterCriticalSection(&cleanupLock);
  if (pendingFile)
    DeleteFileW(pendingTemp); // shared for deletion: gone at the exit
  if (keyInputModeSaved)
    SetConsoleMode(keyInput, keyInputMode);
  ExitProcess(kControlCExit);
  return TRUE;
}

size_t byteLength(const char *text) {
  size_t n = 0;
  while (text[n])
    n++;
  return n;
}

bool sameBytes(const char *a, const char *b) {
  for (; *a == *b; a++, b++)
    if (!*a)
      return true;
  return false;
}

void copyBytes(char *to, size_t room, const char *from) {
  size_t i = 0;
  for (; from[i] && i + 1 < room; i++)
    to[i] = from[i];
  to[i] = 0;
}

UINT consoleCodePage() {
  const UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetOEMCP();
}

void say(const char *text) {
  WideText<512> wide;
  wide.addBytes(text, byteLength(text), CP_UTF8);
  writeWide(GetStdHandle(STD_ERROR_HANDLE), wide.c_str(), wide.size());
}

// Whether c is shown as \xNN: C0, DEL and C1.
bool isControl(wchar_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Whether every component of a stored name reads as Shift-JIS: each byte
// that is no pair's second a character alone or the lead byte of a pair
// Windows's code page 932 defines.
bool readsAsCp932(const uint8_t *name, size_t length) {
  const char *text = reinterpret_cast<const char *>(name);
  for (size_t start = 0;;) {
    const size_t end = componentEnd(text, length, start);
    // Single bytes that Windows maps but Shift-JIS leaves undefined.
    for (size_t i = start; i < end; i++) {
      const uint8_t c = name[i];
      if (isLeadByte(c) && c != 0x80 && c < 0xFD && i + 1 < end) {
        i++;
        continue;
      }
      if (c == 0x80 || c == 0xA0 || c >= 0xFD)
        return false;
    }
    if (end > start &&
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text + start,
                            (int)(end - start), nullptr, 0) <= 0)
      return false;
    if (end == length)
      return true;
    start = end + 1;
  }
}

} // namespace

bool writeWide(HANDLE handle, const wchar_t *text, size_t length) {
  if (length == 0)
    return true;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return false;
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) {
    while (length > 0) {
      DWORD done = 0;
      if (!WriteConsoleW(handle, text, (DWORD)length, &done, nullptr) ||
          done == 0)
        return false;
      text += done;
      length -= done;
    }
    return true;
  }
  const UINT cp = consoleCodePage();
  char bytes[4096];
  while (length > 0) {
    size_t part = length > 1024 ? 1024 : length;
    if (part < length && text[part - 1] >= 0xD800 && text[part - 1] < 0xDC00)
      part--; // a surrogate pair stays whole
    // No best fit: a character the code page lacks shows as "?", never as
    // a look-alike.
    const int made =
        WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text, (int)part, bytes,
                            sizeof bytes, nullptr, nullptr);
    if (made <= 0)
      return false;
    for (int at = 0; at < made;) {
      DWORD done = 0;
      if (!WriteFile(handle, bytes + at, (DWORD)(made - at), &done, nullptr) ||
          done == 0)
        return false;
      at += (int)done;
    }
    text += part;
    length -= part;
  }
  return true;
}

WinDos::WinDos(const char *tail, const char *ownPath) {
  copyBytes(tail_, sizeof tail_, tail);
  copyBytes(ownPath_, sizeof ownPath_, ownPath);
  prefixBytes_[0] = 0;
  absentPath_[0] = 0;
  outputPath_[0] = 0;
  InitializeCriticalSection(&cleanupLock);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void WinDos::chooseCodePage() {
  switch (archiveNameEncoding(*this, readsAsCp932)) {
  case NameEncoding::utf8:
    codePage_ = CP_UTF8;
    break;
  case NameEncoding::codePage932:
    codePage_ = 932;
    break;
  case NameEncoding::codePage437:
    codePage_ = 437;
    break;
  }
}

// The prefix as the core holds it: the user's, from the command line.
void WinDos::useOutputPrefix(const char *prefix) {
  copyBytes(prefixBytes_, sizeof prefixBytes_, prefix);
  prefixByteLength_ = byteLength(prefixBytes_);
  prefix_.clear();
  prefix_.addBytes(prefixBytes_, prefixByteLength_, CP_UTF8);
}

size_t WinDos::prefixLength(const char *path) const {
  if (prefixByteLength_ == 0)
    return 0;
  for (size_t i = 0; i < prefixByteLength_; i++)
    if (path[i] != prefixBytes_[i])
      return 0;
  return prefixByteLength_;
}

// The prefix as given, the archive's components in its code page, the
// separators as they are.
void WinDos::shownPath(const char *path, WidePath &shown) const {
  const size_t front = prefixLength(path);
  shown.clear();
  shown.add(prefix_.c_str(), front ? prefix_.size() : 0);
  path += front;
  const size_t length = byteLength(path);
  for (size_t start = 0;;) {
    const size_t end = componentEnd(path, length, start, !namesAreUtf8());
    shown.addBytes(path + start, end - start, codePage_);
    if (end == length)
      return;
    shown.add((wchar_t)(uint8_t)path[end]);
    start = end + 1;
  }
}

void WinDos::addPending(wchar_t c) {
  if (pendingLength_ >= kConsoleBlock)
    flush();
  pending_[pendingLength_++] = c;
}

void WinDos::addShown(const wchar_t *text, size_t length, bool keepLineBreaks) {
  for (size_t i = 0; i < length; i++) {
    const wchar_t c = text[i];
    const bool kept = keepLineBreaks && (c == '\r' || c == '\n' || c == '\t');
    if (!isControl(c) || kept) {
      addPending(c);
      continue;
    }
    char escape[4];
    byteEscapeTo((uint8_t)c, escape);
    for (char e : escape)
      addPending((wchar_t)e);
  }
}

void WinDos::flush() {
  if (!writeWide(GetStdHandle(STD_OUTPUT_HANDLE), pending_, pendingLength_))
    consoleFailed_ = true;
  pendingLength_ = 0;
}

void WinDos::displayOutput(uint8_t c) {
  if (c == '\n')
    answeredForWantOfKeys_ = false; // the run went on behind the answer
  if (c < 0x80) {
    addPending((wchar_t)c);
  } else {
    WideText<4> one;
    one.addBytes(reinterpret_cast<const char *>(&c), 1, codePage_);
    addPending(one.empty() ? L'?' : one.c_str()[0]);
  }
}

void WinDos::displayPath(const char *path) {
  WidePath shown;
  shownPath(path, shown);
  addShown(shown.c_str(), shown.size(), false);
}

int WinDos::readKey() {
  flush();
  if (messageYes_ && !overwriteAsked_)
    return 'Y';
  const int key = nextKey();
  const int upper = key & ~0x20;
  if (key == kNoMoreKeys || upper == 'Y' || upper == 'N')
    overwriteAsked_ = false;
  answeredForWantOfKeys_ = key == kNoMoreKeys;
  if (answeredForWantOfKeys_ && !keysEndedSaid_) {
    keysEndedSaid_ = true;
    say("Standard input has ended: questions are answered N\n");
  }
  return key;
}

// A key from the console, without echo and without waiting for a line;
// from redirected input, the next byte.
int WinDos::nextKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE)
    return kNoMoreKeys;
  DWORD mode;
  if (GetConsoleMode(in, &mode)) {
    EnterCriticalSection(&cleanupLock);
    keyInput = in;
    keyInputMode = mode;
    keyInputModeSaved = true;
    LeaveCriticalSection(&cleanupLock);
    SetConsoleMode(in, mode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    wchar_t c = 0;
    DWORD n = 0;
    const BOOL ok = ReadConsoleW(in, &c, 1, &n, nullptr);
    EnterCriticalSection(&cleanupLock);
    SetConsoleMode(in, mode);
    keyInputModeSaved = false;
    LeaveCriticalSection(&cleanupLock);
    if (!ok || n != 1)
      return kNoMoreKeys;
    if (c < 0x80)
      return c;
    char byte = 0;
    WideCharToMultiByte(codePage_, 0, &c, 1, &byte, 1, nullptr, nullptr);
    return (uint8_t)byte;
  }
  uint8_t c;
  DWORD n = 0;
  if (!ReadFile(in, &c, 1, &n, nullptr) || n != 1)
    return kNoMoreKeys;
  return c;
}

// The directories of the prefix, as the user named them, each level in
// turn: the core's walk over a UTF-8 prefix may pass separators over.
void WinDos::makePrefixDirectories() {
  if (prefixMade_)
    return;
  prefixMade_ = true;
  WidePath level;
  const wchar_t *p = prefix_.c_str();
  for (size_t i = 0; i < prefix_.size(); i++) {
    if (i > 0 && (p[i] == '\\' || p[i] == '/') && p[i - 1] != ':') {
      level.clear();
      level.add(p, i);
      CreateDirectoryW(level.c_str(), nullptr);
    }
  }
}

// Walks to the last component of path's archive part, below the prefix or
// the current directory. Every component is checked as Windows reads it;
// every one but the last must be a real directory, which is held open.
bool WinDos::walk(const char *path, WinWalk &w) {
  w.release();
  w.end = WinWalk::missing;
  w.name.clear();
  w.problem.clear();
  const size_t front = prefixLength(path);
  w.directory.clear();
  if (front)
    w.directory.add(prefix_.c_str());
  WidePath shown;
  shown.add(w.directory.c_str());
  const char *below = path + front;
  const size_t length = byteLength(below);
  size_t start = 0;
  while (start < length && isSeparator((uint8_t)below[start]))
    start++;
  for (;;) {
    const size_t end = componentEnd(below, length, start, !namesAreUtf8());
    WideText<260> part;
    part.addBytes(below + start, end - start, codePage_);
    shown.add(part.c_str(), part.size());
    const bool last = end == length;
    if (last && end == start) { // the path ends with a separator
      w.full.clear();
      w.full.add(w.directory.c_str());
      w.end = WinWalk::reached;
      return w.directory.whole();
    }
    const char *problem =
        !part.whole() ? "the name is too long"
                      : windowsNameProblem(
                            reinterpret_cast<const uint16_t *>(part.c_str()),
                            part.size());
    if (problem) {
      w.end = WinWalk::refused;
      w.problem.add(shown.c_str()).addAscii(": ").addAscii(problem);
      return false;
    }
    if (last) {
      w.name.add(part.c_str());
      w.full.clear();
      w.full.add(w.directory.c_str()).add(part.c_str());
      w.end = WinWalk::reached;
      return w.full.whole();
    }
    w.directory.add(part.c_str());
    const HANDLE dir = CreateFileW(
        w.directory.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const bool absent =
          error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      w.end = absent ? WinWalk::missing : WinWalk::refused;
      w.problem.add(shown.c_str())
          .addAscii(absent ? ": no such directory" : ": cannot be opened");
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(dir, &info) != 0;
    const char *why = !known ? ": cannot be opened"
                      : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                          ? " is a reparse point (a link or a junction)"
                      : !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                          ? " is not a directory"
                          : nullptr;
    if (why || w.heldCount == WinWalk::kMaxDepth) {
      CloseHandle(dir);
      w.end = WinWalk::refused;
      w.problem.add(shown.c_str()).addAscii(why ? why : ": too deep");
      return false;
    }
    w.held[w.heldCount++] = dir;
    w.directory.add(L'\\');
    shown.add((wchar_t)(uint8_t)below[end]);
    start = end + 1;
    while (start < length && isSeparator((uint8_t)below[start]))
      start++;
  }
}

void WinDos::refuse(const WidePath &why) {
  flush();
  WidePath line;
  line.add(why.c_str()).add(L'\n');
  WidePath escaped;
  for (size_t i = 0; i + 1 < line.size(); i++) {
    const wchar_t c = line.c_str()[i];
    if (isControl(c)) {
      char e[4];
      byteEscapeTo((uint8_t)c, e);
      for (char k : e)
        escaped.add((wchar_t)k);
    } else {
      escaped.add(c);
    }
  }
  escaped.add(L'\n');
  writeWide(GetStdHandle(STD_ERROR_HANDLE), escaped.c_str(), escaped.size());
}

void WinDos::refuse(const char *path, const char *why) {
  WidePath text;
  shownPath(path, text);
  text.addAscii(": not extracted: ").addAscii(why);
  refuse(text);
}

// The directories of the prefix are the user's and are made as named; those
// below it only through real directories, and never one that Windows reads
// otherwise than DOS.
void WinDos::makeDirectory(const char *path) {
  makePrefixDirectories();
  const size_t length = byteLength(path);
  if (length < prefixByteLength_) {
    bool inPrefix = true;
    for (size_t i = 0; i < length; i++)
      inPrefix = inPrefix && path[i] == prefixBytes_[i];
    if (inPrefix)
      return; // made above
  }
  WinWalk w;
  if (walk(path, w) && !w.name.empty())
    CreateDirectoryW(w.full.c_str(), nullptr);
}

// A fresh file in w's directory that stands for its name while it is
// written: ".sfx-", six random letters, '-' and as much of the name as the
// limit of 255 leaves room for.
static HANDLE createTemporary(const WinWalk &w, uint8_t attribute,
                              WidePath &temp, uint64_t &seed) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (seed == 0) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    seed = ((uint64_t)GetCurrentProcessId() << 32) ^
           (uint64_t)counter.QuadPart ^ GetTickCount64() ^
           (uint64_t)(uintptr_t)&counter;
  }
  const size_t fixed = 5 + 6 + 1;
  size_t kept = w.name.size() > 255 - fixed ? 255 - fixed : w.name.size();
  if (kept > 0 && kept < w.name.size() && w.name.c_str()[kept - 1] >= 0xD800 &&
      w.name.c_str()[kept - 1] < 0xDC00)
    kept--;
  const DWORD given =
      attribute &
      (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  const DWORD attributes = given ? given : FILE_ATTRIBUTE_NORMAL;
  for (int attempt = 0; attempt < 100; attempt++) {
    temp.clear();
    temp.add(w.directory.c_str()).addAscii(".sfx-");
    for (int i = 0; i < 6; i++) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp.add((wchar_t)letters[(seed >> 33) % 62]);
    }
    temp.add(L'-').add(w.name.c_str(), kept);
    if (!temp.whole()) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
      return h;
  }
  return INVALID_HANDLE_VALUE;
}

static const char *errorText(DWORD error) {
  switch (error) {
  case ERROR_ACCESS_DENIED:
    return "access denied";
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return "the disk is full";
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_BUFFER_OVERFLOW:
    return "the name is too long";
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    return "something appeared at its name meanwhile";
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return "it is in use";
  case ERROR_WRITE_PROTECT:
    return "the disk is write-protected";
  default:
    return "the system refused it";
  }
}

// Every file is written under a temporary name beside its own (see
// keepFile). What stands at its name already is replaced only when the core
// asked about it (or never asks, as for the batch); a directory, a
// read-only file and the archive itself are refused.
bool WinDos::createFile(const char *path, uint8_t attribute,
                        DosHandle *handle) {
  dropOutput();
  makePrefixDirectories();
  const bool foundAbsent = sameBytes(path, absentPath_);
  absentPath_[0] = 0;
  WinWalk &w = outputWalk_;
  if (!walk(path, w)) {
    w.release();
    WidePath text;
    shownPath(path, text);
    text.addAscii(": not extracted: ");
    if (w.problem.empty())
      text.addAscii("the name is too long");
    else
      text.add(w.problem.c_str());
    refuse(text);
    return false;
  }
  if (w.name.empty()) {
    w.release();
    refuse(path, "the name is a directory");
    return false;
  }
  const DWORD attributes = GetFileAttributesW(w.full.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const char *why = nullptr;
  if (exists && foundAbsent)
    why = "something appeared at its name meanwhile";
  else if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    why = "it is a directory";
  else if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
    why = "it is read-only";
  if (!why && exists && archiveKnown_) {
    const HANDLE there = CreateFileW(
        w.full.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (there != INVALID_HANDLE_VALUE) {
      if (GetFileInformationByHandle(there, &info) &&
          info.dwVolumeSerialNumber == archiveVolume_ &&
          info.nFileIndexHigh == archiveIndexHigh_ &&
          info.nFileIndexLow == archiveIndexLow_)
        why = "it is the archive being read";
      CloseHandle(there);
    }
  }
  if (why) {
    w.release();
    refuse(path, why);
    return false;
  }

  WidePath temp;
  EnterCriticalSection(&cleanupLock); // the file and its record together
  const HANDLE h = createTemporary(w, attribute, temp, seed_);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    LeaveCriticalSection(&cleanupLock);
    w.release();
    refuse(path, errorText(error));
    return false;
  }
  for (size_t i = 0; i <= temp.size(); i++)
    pendingTemp[i] = temp.c_str()[i];
  pendingFile = true;
  outputOpen_ = true;
  outputReplaces_ = exists;
  outputFlushFailed_ = false;
  output_ = h;
  copyBytes(outputPath_, sizeof outputPath_, path);
  outputTemp_ = temp;
  LeaveCriticalSection(&cleanupLock);
  *handle = kOutputHandle;
  return true;
}

void WinDos::dropOutput() {
  EnterCriticalSection(&cleanupLock);
  pendingFile = false;
  LeaveCriticalSection(&cleanupLock);
  if (output_ != INVALID_HANDLE_VALUE)
    CloseHandle(output_);
  output_ = INVALID_HANDLE_VALUE;
  outputOpen_ = false;
  outputReplaces_ = false;
  outputFlushFailed_ = false;
  outputWalk_.release();
  outputPath_[0] = 0;
  outputTemp_.clear();
}

// The file, complete and sound, takes its name now, in one step: a new one
// only while that name is still free, a replacement over what was asked
// about (a link at the name is replaced itself, never written through).
bool WinDos::keepFile(const char *path) {
  if (!outputOpen_ || !sameBytes(path, outputPath_))
    return true;
  EnterCriticalSection(&cleanupLock);
  DWORD error = outputFlushFailed_ ? ERROR_WRITE_FAULT : 0;
  if (error == 0) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH |
                        (outputReplaces_ ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(outputTemp_.c_str(), outputWalk_.full.c_str(), flags))
      error = GetLastError();
  }
  if (error != 0)
    DeleteFileW(outputTemp_.c_str());
  pendingFile = false;
  LeaveCriticalSection(&cleanupLock);
  if (error != 0)
    refuse(path, errorText(error));
  dropOutput();
  return error == 0;
}

bool WinDos::openForReading(const char *path, DosHandle *handle) {
  WidePath wide;
  wide.addBytes(path, byteLength(path), CP_UTF8);
  if (!wide.whole() || wide.empty())
    return false;
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return false;
  }
  if (archive_ != INVALID_HANDLE_VALUE)
    CloseHandle(archive_);
  archive_ = h;
  archiveKnown_ = true;
  archiveVolume_ = info.dwVolumeSerialNumber;
  archiveIndexHigh_ = info.nFileIndexHigh;
  archiveIndexLow_ = info.nFileIndexLow;
  *handle = kArchiveHandle;
  return true;
}

HANDLE WinDos::handleOf(DosHandle handle) const {
  if (handle == kArchiveHandle)
    return archive_;
  if (handle == kOutputHandle)
    return output_;
  return INVALID_HANDLE_VALUE;
}

// The file being written has its data on the disk before it can be kept.
void WinDos::close(DosHandle handle) {
  if (handle == kOutputHandle && output_ != INVALID_HANDLE_VALUE) {
    if (!FlushFileBuffers(output_))
      outputFlushFailed_ = true;
    CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
  } else if (handle == kArchiveHandle && archive_ != INVALID_HANDLE_VALUE) {
    CloseHandle(archive_);
    archive_ = INVALID_HANDLE_VALUE;
  }
}

uint16_t WinDos::read(DosHandle handle, void *buffer, uint16_t count) {
  const HANDLE h = handleOf(handle);
  uint8_t *bytes = static_cast<uint8_t *>(buffer);
  uint16_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(h, bytes + done, count - done, &n, nullptr) || n == 0)
      break;
    done = (uint16_t)(done + n);
  }
  return done;
}

bool WinDos::write(DosHandle handle, const void *buffer, uint16_t count,
                   uint16_t *written) {
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  if (discard_ && handle == kStandardOutput) {
    *written = count;
    return true;
  }
  if (handle != kStandardOutput) {
    const HANDLE h = handleOf(handle);
    if (count == 0) { // the length at the position
      *written = 0;
      return SetEndOfFile(h) != 0;
    }
    DWORD done = 0;
    while (done < count) {
      DWORD n = 0;
      if (!WriteFile(h, bytes + done, count - done, &n, nullptr)) {
        const DWORD error = GetLastError();
        *written = (uint16_t)done;
        return done != 0 || error == ERROR_DISK_FULL ||
               error == ERROR_HANDLE_DISK_FULL; // a full disk: a short write
      }
      if (n == 0)
        break;
      done += n;
    }
    *written = (uint16_t)done;
    return true;
  }
  // The message, in the archive's code page: its line breaks and tabs shown
  // as they are, other control characters escaped. A character cut by the
  // end of the block waits for the rest of it.
  char text[4096 + 3];
  size_t length = 0;
  for (uint8_t i = 0; i < heldLength_; i++)
    text[length++] = held_[i];
  heldLength_ = 0;
  const uint16_t taken = count > 4096 ? 4096 : count;
  for (uint16_t i = 0; i < taken; i++)
    text[length++] = (char)bytes[i];
  size_t whole = length;
  if (codePage_ == 932) {
    for (size_t i = 0; i < length;)
      if (isLeadByte((uint8_t)text[i]) && i + 1 == length)
        whole = i++;
      else
        i += isLeadByte((uint8_t)text[i]) ? 2 : 1;
  } else if (codePage_ == CP_UTF8) {
    // The last sequence's start, when the block ends inside it.
    size_t start = length;
    while (start > 0 && length - start < 3 &&
           ((uint8_t)text[start - 1] & 0xC0) == 0x80)
      start--;
    if (start > 0 && (uint8_t)text[start - 1] >= 0xC0 &&
        utf8SequenceAt(text, length, start - 1) == 0 &&
        length - (start - 1) < 4)
      whole = start - 1;
  }
  while (whole + heldLength_ < length) {
    held_[heldLength_] = text[whole + heldLength_];
    heldLength_++;
  }
  length = whole;
  static wchar_t wide[4096 + 2];
  const int made = length
                       ? MultiByteToWideChar(codePage_, 0, text, (int)length,
                                             wide, sizeof wide / sizeof wide[0])
                       : 0;
  addShown(wide, made > 0 ? (size_t)made : 0, true);
  flush();
  *written = taken;
  return !consoleFailed_;
}

// The file created last goes, under the temporary name it was written
// under, and whatever stands at its own name stays; any other path only
// through real directories.
void WinDos::deleteFile(const char *path) {
  if (outputOpen_ && sameBytes(path, outputPath_)) {
    EnterCriticalSection(&cleanupLock);
    if (output_ != INVALID_HANDLE_VALUE)
      CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
    DeleteFileW(outputTemp_.c_str());
    pendingFile = false;
    LeaveCriticalSection(&cleanupLock);
    dropOutput();
    return;
  }
  WinWalk w;
  if (walk(path, w) && !w.name.empty())
    DeleteFileW(w.full.c_str());
}

bool WinDos::seekFromStart(DosHandle handle, uint32_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(handleOf(handle), to, nullptr, FILE_BEGIN) != 0;
}

void WinDos::seekForward(DosHandle handle, uint32_t offset) {
  LARGE_INTEGER by;
  by.QuadPart = offset;
  SetFilePointerEx(handleOf(handle), by, nullptr, FILE_CURRENT);
}

// Whatever stands at the name counts, a link too; a path through anything
// but real directories, or that Windows reads otherwise, does not exist. A
// path found free is remembered: a file created there replaces nothing.
bool WinDos::pathExists(const char *path) {
  bool exists = false;
  if (*path) {
    WinWalk w;
    if (walk(path, w))
      exists = w.name.empty() ||
               GetFileAttributesW(w.full.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  overwriteAsked_ = exists;
  if (!exists)
    copyBytes(absentPath_, sizeof absentPath_, path);
  else if (sameBytes(path, absentPath_))
    absentPath_[0] = 0;
  return exists;
}

// The attribute byte as DOS sets it: read-only, hidden, system and archive
// are Windows's own bits.
void WinDos::setAttributes(const char *path, uint8_t attribute) {
  WinWalk w;
  if (!walk(path, w) || w.name.empty())
    return;
  const DWORD bits =
      attribute & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  SetFileAttributesW(w.full.c_str(), bits ? bits : FILE_ATTRIBUTE_NORMAL);
}

// The DOS date and time are local time, with the zone's rules of that day;
// they become the time of the last write, as on DOS.
void WinDos::setDateTime(DosHandle handle, uint16_t time, uint16_t date) {
  FILETIME local, utc;
  SYSTEMTIME localTime, utcTime;
  if (!DosDateTimeToFileTime(date, time, &local) ||
      !FileTimeToSystemTime(&local, &localTime) ||
      !TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &utcTime) ||
      !SystemTimeToFileTime(&utcTime, &utc))
    return;
  SetFileTime(handleOf(handle), nullptr, nullptr, &utc);
}

// The counted command, the batch's name in front of its dot, carried out by
// the command interpreter that ComSpec names, as "/c" and the command, as
// COMMAND.COM runs it on DOS: it finds the batch in the current directory.
// The console is the interpreter's too; the run waits for it.
void WinDos::runCommand(const uint8_t *countedCommand) {
  flush();
  if (batchOff_)
    return;
  WidePath interpreter;
  const DWORD n = GetEnvironmentVariableW(L"ComSpec", interpreter.data(), 1000);
  if (n == 0 || n >= 1000) {
    interpreter.clear();
    wchar_t system[MAX_PATH];
    const UINT made = GetSystemDirectoryW(system, MAX_PATH);
    if (made == 0 || made >= MAX_PATH)
      return;
    interpreter.add(system, made).add(L"\\cmd.exe");
  } else {
    WidePath found;
    found.add(interpreter.data(), n);
    interpreter = found;
  }
  WidePath line;
  line.add(L'"').add(interpreter.c_str()).add(L"\" /c ");
  for (uint8_t i = 0; i < countedCommand[0]; i++)
    line.add((wchar_t)countedCommand[1 + i]);
  if (!line.whole())
    return;
  STARTUPINFOW start;
  for (size_t i = 0; i < sizeof start; i++)
    reinterpret_cast<uint8_t *>(&start)[i] = 0;
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                             STD_ERROR_HANDLE};
  HANDLE standard[3];
  for (int i = 0; i < 3; i++) {
    standard[i] = GetStdHandle(kStandard[i]);
    SetHandleInformation(standard[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  start.hStdInput = standard[0];
  start.hStdOutput = standard[1];
  start.hStdError = standard[2];
  PROCESS_INFORMATION process;
  if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE,
                      0, nullptr, nullptr, &start, &process))
    return;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The message's question answered N because no key was left is no answer
// of the user's: the archive stays unextracted, and the exit status says so
// (on DOS it ends with 0).
void WinDos::endProgram(uint8_t exitCode) {
  flush();
  if (exitCode == 0 && answeredForWantOfKeys_)
    exitCode = 1;
  if (outputOpen_) { // never kept: the temporary file goes
    EnterCriticalSection(&cleanupLock);
    if (output_ != INVALID_HANDLE_VALUE)
      CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
    DeleteFileW(outputTemp_.c_str());
    pendingFile = false;
    LeaveCriticalSection(&cleanupLock);
  }
  ExitProcess(exitCode);
}

const uint8_t *WinDos::commandTail() {
  return reinterpret_cast<const uint8_t *>(tail_);
}

const char *WinDos::ownPath() { return ownPath_[0] ? ownPath_ : nullptr; }
