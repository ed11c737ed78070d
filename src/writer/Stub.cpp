#include "writer/Stub.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "archive/Keyword.h"
#include "names/ControlEscapes.h"
#include "names/PathComponents.h"
#include "names/Utf8.h"
#include "reader/ExecutableImage.h"
#include "reader/MappedArchive.h"
#include "reader/MemberScan.h"
#include "reader/PatchBlock.h"
#include "writer/InputTree.h"
#include "writer/OutputFile.h"
#include "writer/StubPatch.h"

bool isDos83Name(const std::string &name) {
  static const char kRefused[] = " \"*+,/:;<=>?[\\]|";
  size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext =
      dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      (dot != std::string::npos && ext.empty()) ||
      ext.find('.') != std::string::npos)
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || (std::strchr(kRefused, c) && c != 0))
      return false;
  return true;
}

static std::string ownDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return ".";
  std::string path(buffer, (size_t)n);
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string resolveStub(const std::string &stub) {
  const char *name = stub == "host"  ? "sfxstub"
                     : stub == "dos" ? "SFXSTUB.EXE"
                                     : nullptr;
  if (!name)
    return stub;
  const std::string own = ownDirectory();
  const std::string installed = own + "/" + SFX_STUB_DIR;
  for (const std::string &dir : {own, installed}) {
    const std::string path = dir + "/" + name;
    if (access(path.c_str(), F_OK) == 0)
      return path;
  }
  throw std::runtime_error(std::string("no ") + name + " beside " +
                           printablePath(own) + " or in " +
                           printablePath(installed));
}

// Why the payload is not one the extractor reads through to its end, or
// empty: a keyword closed by a zero byte within its area, then members whose
// headers the extractor accepts and whose data lie inside the file, up to the
// end byte or the file's end, and nothing behind the end byte.
static std::string payloadFault(const ArchiveImage &image) {
  const uint8_t *data = image.data();
  const size_t size = image.size();
  const size_t area = std::min<size_t>(size, kKeywordAreaSize);
  if (!data || !std::memchr(data, 0, area))
    return size < kKeywordAreaSize
               ? "the file ends at byte " + std::to_string(size) +
                     " inside the keyword"
               : "no zero byte closes the keyword within its " +
                     std::to_string(kKeywordAreaSize) + " bytes";
  MemberWalk walk(image.data(), image.size(), 0);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (walk.next(*header, entry)) {
  }
  return endText(walk.end(), EndWords::payload,
                 printableName(walk.end().member.name));
}

// name with every byte beyond ASCII as \xNN, and its control characters.
static std::string escapedBeyondAscii(const std::string &name) {
  std::string out;
  for (char c : printablePath(name))
    out += (unsigned char)c < 0x80 ? std::string(1, c)
                                   : byteEscape((unsigned char)c);
  return out;
}

// Whether name is valid UTF-8 and holds a character beyond ASCII.
static bool nonAsciiUtf8(const std::string &name, bool *valid) {
  bool beyond = false;
  *valid = true;
  for (size_t i = 0; i < name.size();) {
    const size_t length = utf8SequenceAt(name, i);
    if (length == 0) {
      *valid = false;
      return false;
    }
    beyond = beyond || length > 1;
    i += length;
  }
  return beyond;
}

std::string namesMismatch(const ArchiveImage &image, bool forDos) {
  if (!image.data() ||
      !std::memchr(image.data(), 0,
                   std::min<size_t>(image.size(), kKeywordAreaSize)))
    return std::string();
  MemberWalk walk(image.data(), image.size(), 0);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (walk.next(*header, entry)) {
    bool valid;
    const bool utf8 = nonAsciiUtf8(entry.name, &valid);
    if (forDos && utf8)
      return "names in UTF-8, such as " + printablePath(entry.name) +
             ", which DOS shows and writes in its code page (sfxtool make "
             "--stub dos converts them; wrap keeps the payload's bytes)";
    if (!forDos && !valid)
      return "names that are not UTF-8, such as " +
             escapedBeyondAscii(entry.name) +
             ", which the host extractor writes as they are";
  }
  return std::string();
}

std::string wrapPayload(const std::string &payload, const std::string &stub,
                        const std::string &output,
                        const std::string &fallbackName, bool force) {
  const std::string stubPath = resolveStub(stub);
  InputSet inputs;
  inputs.add(payload);
  inputs.add(stubPath);
  const std::string refused = inputs.refusal(output);
  if (!refused.empty())
    throw std::runtime_error("cannot write " + printablePath(output) + ": " +
                             refused);

  const MappedArchive image(payload);
  const std::string fault = payloadFault(image);
  if (!fault.empty() && !force)
    throw std::runtime_error(printablePath(payload) +
                             " is not a sound payload: " + fault +
                             " (--force wraps it anyway)");
  const Bytes stubBytes = readWholeFile(stubPath);
  const Bytes patched = patchStub(stubBytes, fallbackName);
  AtomicFile out(output, modeFromInput(kProgramMode, modeOf(payload)));
  out.write(patched);
  image.copyTo(out, 0);
  out.commit();
  return namesMismatch(
      image, executableImageOf(stubBytes.data(), stubBytes.size()).kind ==
                 ExecutableKind::mz);
}

std::string defaultFallbackName(const std::string &output) {
  if (isStandardOutput(output))
    return std::string();
  const std::string name = baseName(output);
  return isDos83Name(name) ? name : std::string();
}
