#include "writer/Stub.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "archive/Keyword.h"
#include "names/ControlEscapes.h"
#include "names/NameCodec.h"
#include "names/PathComponents.h"
#include "names/Utf8Charset.h"
#include "reader/ArchiveImage.h"
#include "reader/ExecutableImage.h"
#include "reader/FileRefused.h"
#include "reader/MappedArchive.h"
#include "reader/MemberScan.h"
#include "reader/PatchBlock.h"
#include "writer/InputTree.h"
#include "writer/OutputFile.h"
#include "writer/StubPatch.h"
#include "writer/StubTable.h"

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

std::string resolveStub(const std::string &stub) {
  const StubKind *kind = findStubKind(stub);
  if (!kind && stub != "host")
    return stub;
  std::string path = kind ? findStubFile(*kind) : std::string();
  // Where the static stub was not built, this machine's host program.
  if (path.empty() && stub == "host") {
    const std::string program = stubDirectoryBesideTool() + "/sfxstub";
    if (access(program.c_str(), X_OK) == 0)
      return program;
  }
  if (path.empty())
    throw std::runtime_error(
        std::string("no ") + (kind ? kind->fileName : "stub for this machine") +
        " beside " + printablePath(stubDirectoryBesideTool()) + " or in " +
        printablePath(stubDirectoryInstalled()));
  return path;
}

// Why the payload is not one the extractor reads through to its end, or
// empty: a keyword closed by a zero byte within its area, then members whose
// headers the extractor accepts and whose data lie inside the file, up to the
// end byte or the file's end, and nothing behind the end byte. kind says
// whether there is no payload at all (no keyword) or a damaged one.
static std::string payloadFault(const uint8_t *data, size_t size,
                                FileFault &kind) {
  const size_t area = std::min<size_t>(size, kKeywordAreaSize);
  kind = FileFault::notArchive;
  if (!data || !std::memchr(data, 0, area))
    return size < kKeywordAreaSize
               ? "the file ends at byte " + std::to_string(size) +
                     " inside the keyword"
               : "no zero byte closes the keyword within its " +
                     std::to_string(kKeywordAreaSize) + " bytes";
  kind = FileFault::damaged;
  MemberWalk walk(data, size, 0);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (walk.next(*header, entry)) {
  }
  return endText(walk.end(), EndWords::payload,
                 printableName(walk.end().member.name));
}

// Where the payload of what wrap is given starts: in a self-extracting file
// (one of our stubs, or another program followed by a payload) where the
// tool finds it; anything else is a bare payload, taken whole.
static size_t payloadStartOf(const ArchiveImage &image) {
  try {
    const ArchiveLayout layout = recogniseArchive(image.data(), image.size());
    switch (layout.kind) {
    case ArchiveKind::hostStub:
    case ArchiveKind::dosStub:
    case ArchiveKind::windowsStub:
    case ArchiveKind::otherStub:
    case ArchiveKind::dosProgram:
      return layout.payloadStart;
    case ArchiveKind::otherProgram:
      // What a scan finds behind damaged first bytes is no program's payload.
      return executableKindOf(image.data(), image.size()) !=
                     ExecutableKind::none
                 ? layout.payloadStart
                 : 0;
    case ArchiveKind::barePayload:
      break;
    }
  } catch (const std::runtime_error &) {
  }
  return 0;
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
  *valid = isValidUtf8(name);
  return *valid && std::any_of(name.begin(), name.end(),
                               [](char c) { return (uint8_t)c >= 0x80; });
}

std::string namesMismatch(const uint8_t *data, size_t size, bool forDos) {
  if (!data || !std::memchr(data, 0, std::min<size_t>(size, kKeywordAreaSize)))
    return std::string();
  MemberWalk walk(data, size, 0);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  std::vector<std::string> names;
  std::string beyondAscii; // the first such name
  while (walk.next(*header, entry)) {
    bool valid;
    const bool utf8 = nonAsciiUtf8(entry.name, &valid);
    if (forDos && utf8)
      return "names in UTF-8, such as " + printablePath(entry.name) +
             ", which DOS shows and writes in its code page (sfxtool make "
             "--stub dos converts them; wrap keeps the payload's bytes)";
    if (!valid && beyondAscii.empty())
      beyondAscii = entry.name;
    names.push_back(entry.name);
  }
  // The host extractors convert CP437's names as the tool reads them, and
  // CP932's where they hold its table.
  if (!forDos && !beyondAscii.empty() &&
      NameCodec::automaticCodePage(names, {}) == "CP932")
    return "names in CP932, such as " + escapedBeyondAscii(beyondAscii) +
           ", which the Linux extractor for x86-64 writes as they are (the "
           "others convert them to UTF-8)";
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
  const size_t start = payloadStartOf(image);
  FileFault unsound;
  const std::string fault =
      payloadFault(image.data() + start, image.size() - start, unsound);
  if (!fault.empty() && !force)
    throw FileRefused(unsound, printablePath(payload) +
                                   " is not a sound payload: " + fault +
                                   " (--force wraps it anyway)");
  const Bytes stubBytes = readWholeFile(stubPath);
  const Bytes patched = patchStub(stubBytes, fallbackName);
  AtomicFile out(output, modeFromInput(kProgramMode, modeOf(payload)));
  out.write(patched);
  image.copyTo(out, start);
  out.commit();
  // The Windows extractor chooses its code page by the names it finds: no
  // warning is given for it.
  const ExecutableKind kind =
      executableImageOf(stubBytes.data(), stubBytes.size()).kind;
  if (kind == ExecutableKind::pe)
    return std::string();
  return namesMismatch(image.data() + start, image.size() - start,
                       kind == ExecutableKind::mz);
}

std::string defaultFallbackName(const std::string &output) {
  if (isStandardOutput(output))
    return std::string();
  const std::string name = baseName(output);
  return isDos83Name(name) ? name : std::string();
}
