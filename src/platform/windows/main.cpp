// sfxstub for Windows: the extractor as a console program that imports
// KERNEL32 alone. Its entry is its own (no C library starts it): the
// command line becomes the DOS command tail, the own file is the module's,
// and the run ends through ExitProcess.
#include <windows.h>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "names/NameBytes.h"
#include "platform/windows/WinDos.h"
#include "stub/StubMembers.h"
#include "stub/StubOptions.h"

namespace {

Extractor extractor;

wchar_t ownWide[32768];
char ownUtf8[3 * MAX_PATH + 1];
char tail[128];

void say(const wchar_t *text, size_t length) {
  writeWide(GetStdHandle(STD_ERROR_HANDLE), text, length);
}

void sayAscii(const char *text) {
  WideText<256> wide;
  wide.addAscii(text);
  say(wide.c_str(), wide.size());
}

// The command line behind the program's name, as DOS hands a tail over:
// as typed, quotes and all, in UTF-8, then a carriage return. The name
// ends at its closing quote when it starts with one, else at a blank.
bool buildTail() {
  const wchar_t *line = GetCommandLineW();
  if (*line == L'"') {
    line++;
    while (*line && *line != L'"')
      line++;
    if (*line)
      line++;
  } else {
    while (*line && *line != L' ' && *line != L'\t')
      line++;
  }
  size_t length = 0;
  while (line[length])
    length++;
  int made = 0;
  if (length > 0) {
    made = WideCharToMultiByte(CP_UTF8, 0, line, (int)length, tail,
                               sizeof tail - 2, nullptr, nullptr);
    if (made <= 0)
      return false;
  }
  tail[made] = '\r';
  tail[made + 1] = 0;
  return made <= 126;
}

// The file the core will read, the own file or else the fallback name,
// must hold this extractor's archive: a file that ends where its members
// should start would otherwise read as an archive without members. False,
// having said why, when it cannot; a stub never filled in, or a file that
// cannot be opened, is left to the core, which reports it.
bool ownFileHoldsTheArchive(const wchar_t *own) {
  const uint32_t offset = payloadOffset();
  if (offset == 0)
    return true;
  WideText<MAX_PATH> fallback;
  fallback.addAscii(fallbackName());
  const wchar_t *paths[] = {own, fallback.c_str()};
  for (const wchar_t *path : paths) {
    if (!*path)
      continue;
    const HANDLE h =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      continue;
    LARGE_INTEGER size;
    WideText<2 * MAX_PATH> problem;
    if (!GetFileSizeEx(h, &size)) {
      problem.addAscii("cannot be read");
    } else if ((uint64_t)size.QuadPart <= offset) {
      problem.addAscii("no archive behind the extractor: the file has ")
          .addNumber((uint64_t)size.QuadPart)
          .addAscii(" bytes, the archive starts at byte ")
          .addNumber(offset);
    } else {
      // The block must stand, byte for byte, as the first one in front of
      // the payload: the extractor holds the magic once, in its block.
      uint8_t *front = static_cast<uint8_t *>(VirtualAlloc(
          nullptr, offset, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      DWORD got = 0, n = 0;
      while (front && got < offset &&
             ReadFile(h, front + got, offset - got, &n, nullptr) && n > 0)
        got += n;
      bool found = false, same = false;
      for (uint32_t at = 0;
           front && got == offset && !found && at + kStubInfoSize <= offset;
           at++) {
        uint8_t k = 0;
        while (k < kStubOffsetField && front[at + k] == stubInfo[k])
          k++;
        if (k < kStubOffsetField)
          continue;
        found = true;
        same = true;
        for (k = 0; k < kStubInfoSize; k++)
          same = same && front[at + k] == stubInfo[k];
      }
      if (!front || got != offset)
        problem.addAscii("cannot be read");
      else if (!same)
        problem.addAscii("not this extractor's file: the block in front of "
                         "the archive differs");
      if (front)
        VirtualFree(front, 0, MEM_RELEASE);
    }
    CloseHandle(h);
    if (problem.empty())
      return true;
    WideText<3 * MAX_PATH> line;
    line.add(path).addAscii(": ").add(problem.c_str()).add(L'\n');
    say(line.c_str(), line.size());
    return false;
  }
  return true;
}

// The words of the tail, split at blanks as the core splits it, each ended
// with a NUL in words; the program's name first, as in argv.
char words[128];
const char *wordList[1 + 64];

int splitTail(const char *name) {
  int count = 0;
  wordList[count++] = name;
  for (int i = 0; tail[i] != '\r'; i++) {
    words[i] = tail[i] == ' ' || tail[i] == '\t' ? 0 : tail[i];
    if (words[i] && (i == 0 || !words[i - 1]) && count < 1 + 64)
      wordList[count++] = words + i;
    words[i + 1] = 0;
  }
  return count;
}

// The tail again, from the words passed on, a blank between each two.
void joinTail(const StubRequest &request) {
  int n = 0;
  for (int i = 1; i < request.passedOnCount; i++) {
    if (i > 1)
      tail[n++] = ' ';
    for (const char *c = request.passedOn[i]; *c; c++)
      tail[n++] = *c;
  }
  tail[n++] = '\r';
  tail[n] = 0;
}

// False when not all of it could be written.
bool writeUtf8(HANDLE to, const char *const *parts, int count) {
  WideText<2048> text;
  for (int i = 0; i < count; i++) {
    size_t length = 0;
    while (parts[i][length])
      length++;
    text.addBytes(parts[i], length, CP_UTF8);
  }
  return writeWide(to, text.c_str(), text.size());
}

// --help, --version or an error of usage, answered and ended; help or a
// version that cannot all be written ends with 1.
void answerAlone(const StubRequest &request, const char *name) {
  if (request.wrong) {
    const char *parts[] = {name, ": ",        request.wrong,
                           " ",  request.why, " (see --help)\n"};
    writeUtf8(GetStdHandle(STD_ERROR_HANDLE), parts, 6);
    ExitProcess(2);
  }
  if (request.help) {
    const char *parts[] = {"Usage: ",
                           name,
                           kStubUsage,
                           "The auto-run batch is run as DOS runs it: "
                           "%ComSpec% /c AUTOVOXT.\n",
                           kStubExample,
                           name,
                           kStubExampleArguments};
    ExitProcess(writeUtf8(GetStdHandle(STD_OUTPUT_HANDLE), parts, 7) ? 0 : 1);
  }
  if (request.version) {
    const char *parts[] = {name, " " SFX_VERSION "\n"};
    ExitProcess(writeUtf8(GetStdHandle(STD_OUTPUT_HANDLE), parts, 2) ? 0 : 1);
  }
}

StubRequest request;

} // namespace

extern "C" [[noreturn]] void sfxWindowsStart() {
  const bool tailFits = buildTail();
  const DWORD n = GetModuleFileNameW(nullptr, ownWide, 32768);
  if (n == 0 || n >= 32768)
    ownWide[0] = 0;
  if (ownWide[0] && WideCharToMultiByte(CP_UTF8, 0, ownWide, -1, ownUtf8,
                                        sizeof ownUtf8, nullptr, nullptr) <= 0)
    ownUtf8[0] = 0;
  const char *name = ownUtf8;
  for (const char *c = ownUtf8; *c; c++)
    if (*c == '\\' || *c == '/')
      name = c + 1;
  if (!*name)
    name = "sfxstub";
  if (!tailFits) {
    sayAscii("Command line too long: DOS passes at most 126 bytes\n");
    ExitProcess(1);
  }
  parseStubArguments(splitTail(name), wordList, request);
  answerAlone(request, name);
  joinTail(request);
  if (!ownFileHoldsTheArchive(ownWide))
    ExitProcess(1);
  WinDos dos(tail, ownUtf8);
  dos.chooseCodePage();
  extractor.run.options.namesAreUtf8 = dos.namesAreUtf8();
  if (request.list || request.test) {
    uint8_t status = request.list ? listMembers(dos, "\r\n") : 0;
    if (request.test) {
      dos.discardWrites();
      status |= testMembers(extractor, dos, "\r\n");
    }
    dos.exitProgram(status);
  }
  if (request.noAutoRun)
    dos.neverRunBatch();
  if (request.yes)
    dos.answerMessageYes();
  runExtractor(extractor, dos);
}
