#include "tool/MakeArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <utility>

#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "names/CodePageEncoder.h"
#include "names/ControlEscapes.h"
#include "names/Utf8Charset.h"
#include "port/DosServices.h"
#include "reader/ExecutableImage.h"
#include "tool/Progress.h"
#include "tool/StandardOutput.h"
#include "writer/DosNames.h"
#include "writer/InputTree.h"
#include "writer/MemberChecks.h"
#include "writer/MemberTime.h"
#include "writer/OutputFile.h"
#include "writer/Packer.h"
#include "writer/Stub.h"
#include "writer/StubPatch.h"

namespace {

void warn(const std::string &text) {
  flushStandardOutput();
  std::fprintf(stderr, "sfxtool: warning: %s\n", text.c_str());
}

// The auto-run batch is run by /bin/sh on Linux and by the command
// interpreter on DOS and Windows: a batch written for the other kind of
// system is stored all the same, with a warning.
void warnOfBatchKind(const std::string &path, ExecutableKind stub) {
  Bytes text;
  try {
    text = readWholeFile(path);
  } catch (const std::exception &) {
    return; // it was read once already; the packing reports it
  }
  const std::string start(text.begin(),
                          text.begin() + std::min<size_t>(text.size(), 5));
  bool crLf = false;
  for (size_t i = 0; i + 1 < text.size() && !crLf; i++)
    crLf = text[i] == '\r' && text[i + 1] == '\n';
  if (stub == ExecutableKind::elf &&
      (strncasecmp(start.c_str(), "@echo", 5) == 0 || crLf))
    warn("the auto-run batch " + printablePath(path) +
         " looks like a DOS batch file, but this extractor runs it as a "
         "shell script with /bin/sh");
  else if ((stub == ExecutableKind::mz || stub == ExecutableKind::pe) &&
           start.compare(0, 2, "#!") == 0)
    warn("the auto-run batch " + printablePath(path) +
         " looks like a shell script, but this extractor runs it with the "
         "command interpreter as a DOS batch file");
}

} // namespace

// The names, the message and the list of short names for a DOS stub,
// converted into its code page; what cannot be is appended to errors.
static DosNamesResult forDosStub(const MakeOptions &options,
                                 std::vector<InputFile> &sources,
                                 std::vector<InputFile> &members,
                                 std::vector<std::string> &errors) {
  const std::string page =
      options.codePage.empty() ? std::string("CP437") : options.codePage;
  const std::unique_ptr<CodePageEncoder> encoder = openCodePageEncoder(page);
  if (!encoder) {
    errors.push_back("no converter into the code page " + page);
    return DosNamesResult();
  }
  const DosNamesResult result =
      convertDosNames(sources, *encoder, options.shortNames, errors);
  for (InputFile &m : members)
    if (m.name == kMessageName) {
      try {
        const Bytes text = readWholeFile(m.path);
        const std::string converted =
            convertDosText(std::string(text.begin(), text.end()), *encoder,
                           "the message " + printablePath(m.path), errors);
        m.data =
            std::make_shared<const Bytes>(converted.begin(), converted.end());
        m.size = converted.size();
      } catch (const std::exception &e) {
        errors.push_back(e.what());
      }
    }
  if (options.nameMapMember) {
    const std::string text =
        convertDosText(nameMapText(result.mapped, "\r\n"), *encoder,
                       std::string("the list of short names"), errors);
    time_t latest = 0;
    for (const InputFile &m : sources)
      latest = std::max(latest, m.mtime);
    sources.push_back(
        {std::string("the list of short names"), kNameMapMember, text.size(),
         latest, false, std::string(),
         std::make_shared<const Bytes>(text.begin(), text.end())});
  }
  return result;
}

// Where the list of short names goes, and whether it can go there.
// The extractor in a summary: "DOS", "Windows", "host" or "other".
static const char *extractorName(const Bytes &stub) {
  switch (executableImageOf(stub.data(), stub.size()).kind) {
  case ExecutableKind::mz:
    return "DOS";
  case ExecutableKind::pe:
    return "Windows";
  case ExecutableKind::elf:
    return "host";
  default:
    return "other";
  }
}

static void checkNameMap(const MakeOptions &options, bool forDos,
                         const InputSet &inputs,
                         std::vector<std::string> &errors) {
  const bool dosOnly = !options.codePage.empty() || options.shortNames ||
                       !options.nameMap.empty() || options.nameMapMember;
  if (!forDos && dosOnly)
    errors.push_back("--codepage, --dos-names, --name-map and "
                     "--name-map-member are for a DOS stub: other "
                     "extractors store the host's names as they are");
  if (!options.shortNames &&
      (!options.nameMap.empty() || options.nameMapMember))
    errors.push_back("--name-map and --name-map-member list the short "
                     "names that --dos-names map gives");
  if (options.nameMap.empty())
    return;
  if (isStandardOutput(options.nameMap) && isStandardOutput(options.output))
    errors.push_back("--name-map - and -o - would both write to standard "
                     "output");
  else if (!isStandardOutput(options.nameMap) &&
           followLinks(options.nameMap) == followLinks(options.output))
    errors.push_back("--name-map names the output");
  const std::string refused = inputs.refusal(options.nameMap);
  if (!refused.empty())
    errors.push_back("--name-map: " + refused);
}

// The short names given: to the list's file, and shown unless quiet.
static void tellNameMap(const MakeOptions &options,
                        const std::vector<NameMapEntry> &mapped,
                        bool archiveOnStandardOutput) {
  if (!options.nameMap.empty()) {
    const std::string text = nameMapText(mapped, "\n");
    AtomicFile map(options.nameMap, kDataMode);
    map.write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    map.commit();
  }
  if (options.quiet || isStandardOutput(options.nameMap))
    return;
  for (const NameMapEntry &e : mapped)
    std::fprintf(archiveOnStandardOutput ? stderr : stdout, "%s -> %s\n",
                 printablePath(e.original).c_str(),
                 printablePath(e.stored).c_str());
}

void makeArchive(const MakeOptions &options) {
  std::vector<std::string> errors;
  Collector collect(options.followLinks, warn);
  std::vector<InputFile> members;
  if (!options.messageFile.empty())
    addSpecial(options.messageFile, kMessageName, members, collect.inputs,
               errors);
  for (const std::string &path : options.paths)
    collect.addPath(path);
  errors.insert(errors.end(), collect.errors.begin(), collect.errors.end());

  Bytes stub;
  std::string stubPath;
  try {
    stubPath = resolveStub(options.stub);
    stub = readWholeFile(stubPath);
    checkStub(stub);
  } catch (const std::exception &e) {
    errors.push_back(std::string("stub: ") + e.what());
  }
  const bool forDos =
      executableImageOf(stub.data(), stub.size()).kind == ExecutableKind::mz;
  // DOS reads names and the message in its code page; every other
  // extractor gets the host's names as they are.
  DosNamesResult dosNames;
  if (forDos)
    dosNames = forDosStub(options, collect.sources, members, errors);

  // The host's, the Linux and the Windows extractors read names that are
  // all UTF-8 as such, every backslash a separator; the DOS extractor reads
  // them in a DOS code page.
  bool everySeparatorSplits = !forDos;
  for (const InputFile &s : collect.sources)
    everySeparatorSplits = everySeparatorSplits && isValidUtf8(s.name);
  std::set<std::string> said;
  for (const InputFile &s : collect.sources)
    if (s.name != kNameMapMember || !s.data)
      checkOrdinaryName(s, everySeparatorSplits, errors, said);
  members.insert(members.end(), collect.sources.begin(), collect.sources.end());
  if (!options.autorunFile.empty())
    addSpecial(options.autorunFile, kBatchName, members, collect.inputs,
               errors);
  checkKeyword(options.keyword, errors);
  const MemberClock clock(options.mtime, std::getenv("SOURCE_DATE_EPOCH"),
                          errors);

  collect.inputs.add(stubPath);
  const std::string refused = collect.inputs.refusal(options.output);
  if (!refused.empty())
    errors.push_back(refused);
  checkNameMap(options, forDos, collect.inputs, errors);
  checkMembers(members, forDos, errors);
  if (dosNames.longNames && !options.shortNames)
    errors.push_back("--dos-names map gives every name that DOS cannot take "
                     "a short one (LONGNA~1.TXT)");

  if (!errors.empty()) {
    std::string text = "cannot make " + printablePath(options.output) + ":";
    for (const std::string &e : errors)
      text += "\n  " + e;
    throw std::runtime_error(text);
  }

  // The extractor takes its free word from a command line split at blanks,
  // where a leading switch character starts options instead.
  const std::string &k = options.keyword;
  if (k.find_first_of(" \t\r") != std::string::npos || k[0] == '-' ||
      k[0] == '/')
    std::fprintf(stderr, "sfxtool: warning: the keyword cannot be typed as "
                         "one word on the extractor's command line\n");

  if (!options.autorunFile.empty())
    warnOfBatchKind(options.autorunFile,
                    executableImageOf(stub.data(), stub.size()).kind);

  const bool toStandardOutput = isStandardOutput(options.output);
  const Bytes patched = patchStub(stub, defaultFallbackName(options.output));

  uint64_t total = 0;
  for (const InputFile &s : members)
    total += s.size;
  Progress progress("packing", total, options.quiet);
  progress.advance(0); // shown from the start
  AtomicFile out(options.output, kProgramMode);
  out.write(patched);
  out.write(reinterpret_cast<const uint8_t *>(options.keyword.c_str()),
            options.keyword.size() + 1);
  {
    std::vector<PackFile> files;
    for (const InputFile &s : members)
      files.push_back({s.path, s.size, s.data});
    const unsigned cores = std::thread::hardware_concurrency();
    // The progress counts each file's bytes as they are read to be packed,
    // on the workers' threads; it is drawn on this one's terminal alone.
    Packer packer(files,
                  {options.store, options.level,
                   options.threads ? options.threads : std::max(1u, cores),
                   [&progress](uint64_t n) { progress.advance(n); }});
    for (size_t i = 0; i < members.size(); i++) {
      const InputFile &s = members[i];
      uint16_t date, time;
      clock.dateTime(s.mtime, date, time);
      const uint8_t attribute =
          kArchiveAttribute | (s.readOnly ? kReadOnlyAttribute : 0);
      packer.write(i, out, [&](const PackedData &d) {
        return encodeMemberHeader(s.name, d.method, d.packedSize, d.size, time,
                                  date, attribute, d.crc);
      });
    }
  }
  // The keyword to the end byte.
  const uint64_t payload = out.position() + 1 - patched.size();
  const uint8_t endByte = 0;
  out.write(&endByte, 1);
  out.commit();
  progress.finish();
  tellNameMap(options, dosNames.mapped, out.onStandardOutput());

  // The archive itself may be on standard output.
  if (!options.quiet)
    std::fprintf(out.onStandardOutput() ? stderr : stdout,
                 "Made %s: %zu member%s, %llu bytes in a payload of %llu "
                 "(%s extractor%s)\n",
                 toStandardOutput ? "the archive on standard output"
                                  : printablePath(options.output).c_str(),
                 members.size(), members.size() == 1 ? "" : "s",
                 (unsigned long long)total, (unsigned long long)payload,
                 extractorName(stub),
                 options.keyword.empty() ? "" : ", with a keyword");
}
