// sfxstub: the extractor as a program of the host, with the C library alone
// (the static extractors are this program linked against musl).
#include <string.h>
#include <unistd.h>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "names/NameBytes.h"
#include "platform/host/HostDos.h"
#include "platform/host/OwnFile.h"
#include "platform/host/StandardFiles.h"
#include "platform/host/StubNames.h"
#include "stub/NameRule.h"
#include "stub/StubMembers.h"
#include "stub/StubOptions.h"

static Extractor extractor;
static StubRequest request;

// The host's services with the archive's names converted from its code page
// to UTF-8, component by component, as sfxtool extract converts them, once
// the code page is known. Names in UTF-8 are written as their bytes, which
// are the host's own, only their separators found by another rule. Names in
// CP437, and in CP932 where this build has its table, become UTF-8; a build
// without it keeps the bytes of CP932's names.
class ConvertingDos : public HostDos {
public:
  ConvertingDos(const char *tail, const char *ownPath)
      : HostDos(tail, ownPath) {}

  void readNamesIn(NameEncoding encoding) {
    encoding_ = encoding;
    if (encoding == NameEncoding::utf8)
      readNamesAsUtf8();
  }

protected:
  size_t hostComponent(const char *stored, size_t length, char *out,
                       size_t room) const override {
    switch (encoding_) {
    case NameEncoding::codePage437:
      return stubComponentTo(StubCodePage::cp437, stored, length, out, room);
    case NameEncoding::codePage932:
      if (stubConvertsCp932())
        return stubComponentTo(StubCodePage::cp932, stored, length, out, room);
      break;
    case NameEncoding::utf8:
      break;
    }
    return HostDos::hostComponent(stored, length, out, room);
  }

private:
  NameEncoding encoding_ = NameEncoding::codePage437;
};

// False when not all of it could be written.
static bool sayTo(int fd, const char *text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0)
      return false;
    text += n;
    length -= (size_t)n;
  }
  return true;
}

static void say(const char *text, size_t length) {
  sayTo(STDERR_FILENO, text, length);
}

static bool sayText(int fd, const char *text) {
  return sayTo(fd, text, strlen(text));
}

// The program's own name as run, without its directory.
static const char *programName(const char *argv0) {
  const char *name = argv0 && *argv0 ? argv0 : "sfxstub";
  const char *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// The answer to --help, --version or an error of usage; -1 when the run
// goes on. Help or a version that cannot all be written ends with 1.
static int answerAlone(const StubRequest &r, const char *name) {
  if (r.wrong) {
    const char *parts[] = {name, ": ", r.wrong, " ", r.why, " (see --help)\n"};
    for (const char *part : parts)
      sayText(STDERR_FILENO, part);
    return 2;
  }
  if (!r.help && !r.version)
    return -1;
  const char *help[] = {"Usage: ",
                        name,
                        kStubUsage,
                        "The auto-run batch is a POSIX shell script, run "
                        "with /bin/sh.\n",
                        kStubExample,
                        name,
                        kStubExampleArguments};
  const char *version[] = {name, " " SFX_VERSION "\n"};
  const char *const *parts = r.help ? help : version;
  const size_t count = r.help ? sizeof help / sizeof *help : 2;
  bool written = true;
  for (size_t i = 0; i < count; i++)
    written = sayText(STDOUT_FILENO, parts[i]) && written;
  return written ? 0 : 1;
}

// The file the core will read, the own file or else the fallback name, must
// hold this extractor's archive: a file that ends where its members should
// start would otherwise read as an archive without members. A stub never
// filled in is left to the core, which reports it.
static bool ownFileHoldsTheArchive(const char *own) {
  if (payloadOffset() == 0)
    return true;
  uint8_t block[kStubInfoSize];
  for (uint8_t i = 0; i < kStubInfoSize; i++)
    block[i] = stubInfo[i];
  const char *paths[] = {own, fallbackName()};
  for (const char *path : paths) {
    OwnFileProblem problem;
    if (!*path || !checkOwnFile(path, block, problem))
      continue;
    if (problem.empty())
      return true;
    char shown[4 * PATH_MAX];
    const size_t made =
        escapeControlsTo(path, strlen(path), false, shown, sizeof shown);
    say(shown, made < sizeof shown ? made : sizeof shown);
    say(": ", 2);
    say(problem.c_str(), problem.size());
    say("\n", 1);
    return false;
  }
  return true; // none can be opened: the core says so
}

int main(int argc, char **argv) {
  openClosedStandardFiles();
  parseStubArguments(argc, argv, request);
  const int alone = answerAlone(request, programName(argc > 0 ? argv[0] : 0));
  if (alone >= 0)
    return alone;
  CommandTail tail;
  if (!buildCommandTail(request.passedOnCount,
                        const_cast<char **>(request.passedOn), tail)) {
    static const char text[] =
        "Command line too long: DOS passes at most 126 bytes\n";
    say(text, sizeof text - 1);
    return 1;
  }
  PathText own;
  findOwnFile(argc > 0 ? argv[0] : nullptr, own);
  if (!ownFileHoldsTheArchive(own.c_str()))
    return 1;
  ConvertingDos dos(tail.c_str(), own.c_str());
  const NameEncoding encoding = archiveNameEncoding(dos, stubReadsAsCp932);
  dos.readNamesIn(encoding);
  extractor.run.options.namesAreUtf8 = encoding == NameEncoding::utf8;
  if (request.list || request.test) {
    int status = request.list ? listMembers(dos, "\n") : 0;
    if (request.test) {
      dos.discardWrites();
      status |= testMembers(extractor, dos, "\n");
    }
    return dos.runStatus((uint8_t)status);
  }
  if (request.noAutoRun)
    dos.neverRunBatch();
  if (request.yes)
    dos.answerMessageYes();
  runExtractor(extractor, dos);
}
