/*
 * Lists the stubs the tool knows and finds each one's file. findStubKind turns a --stub name, with
 * "host" taken as this architecture's static stub, into a table entry. findStubFile tries the
 * running program's directory, then SFX_STUB_DIR below it, and returns the first path that exists.
 */
#include "writer/StubTable.h"

#include <unistd.h>

const StubKind kStubKinds[] = {
    {"dos", "MS-DOS 2.0 or later, on a 386 or later", "SFXSTUB.EXE"},
    {"linux-x86_64", "Linux on x86-64, static: needs nothing installed",
     "sfxstub-linux-x86_64"},
    {"linux-aarch64", "Linux on AArch64, static: needs nothing installed",
     "sfxstub-linux-aarch64"},
    {"windows-x86_64", "Windows on x86-64: needs nothing installed",
     "sfxstub-windows-x86_64.exe"},
};
const size_t kStubKindCount = sizeof kStubKinds / sizeof kStubKinds[0];

// The stub for the machine the tool runs on.
#if defined(__x86_64__)
static const char kHostStub[] = "linux-x86_64";
#elif defined(__aarch64__)
static const char kHostStub[] = "linux-aarch64";
#else
// On other architectures "host" becomes the empty name, which no entry has, so findStubKind
// returns null.
static const char kHostStub[] = "";
#endif

const StubKind *findStubKind(const std::string &name) {
  const std::string wanted = name == "host" ? kHostStub : name;
  for (size_t i = 0; i < kStubKindCount; i++)
    if (wanted == kStubKinds[i].name)
      return &kStubKinds[i];
  return nullptr;
}

std::string stubDirectoryBesideTool() {
  char buffer[4096];
  // One byte is held back and n gives the length, as readlink adds no NUL; on failure the current
  // directory is used.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return ".";
  std::string path(buffer, (size_t)n);
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string stubDirectoryInstalled() {
  return stubDirectoryBesideTool() + "/" + SFX_STUB_DIR;
}

std::string findStubFile(const StubKind &kind) {
  for (const std::string &dir :
       {stubDirectoryBesideTool(), stubDirectoryInstalled()}) {
    const std::string path = dir + "/" + kind.fileName;
    if (access(path.c_str(), F_OK) == 0)
      return path;
  }
  return std::string();
}
