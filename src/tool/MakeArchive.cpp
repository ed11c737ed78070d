#include "tool/MakeArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "names/ControlEscapes.h"
#include "port/DosServices.h"
#include "reader/ExecutableImage.h"
#include "tool/Progress.h"
#include "tool/StandardOutput.h"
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

} // namespace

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
  std::set<std::string> said;
  for (const InputFile &s : collect.sources)
    checkOrdinaryName(s, errors, said);
  members.insert(members.end(), collect.sources.begin(), collect.sources.end());
  if (!options.autorunFile.empty())
    addSpecial(options.autorunFile, kBatchName, members, collect.inputs,
               errors);
  checkKeyword(options.keyword, errors);
  const MemberClock clock(options.mtime, std::getenv("SOURCE_DATE_EPOCH"),
                          errors);

  Bytes stub;
  std::string stubPath;
  try {
    stubPath = resolveStub(options.stub);
    stub = readWholeFile(stubPath);
    checkStub(stub);
  } catch (const std::exception &e) {
    errors.push_back(std::string("stub: ") + e.what());
  }
  collect.inputs.add(stubPath);
  const std::string refused = collect.inputs.refusal(options.output);
  if (!refused.empty())
    errors.push_back(refused);
  const bool forDos =
      executableImageOf(stub.data(), stub.size()).kind == ExecutableKind::mz;
  checkMembers(members, forDos, errors);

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
      files.push_back({s.path, s.size});
    const unsigned cores = std::thread::hardware_concurrency();
    Packer packer(files,
                  {options.store, options.level,
                   options.threads ? options.threads : std::max(1u, cores)});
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
      progress.advance(s.size);
    }
  }
  // The keyword to the end byte.
  const uint64_t payload = out.position() + 1 - patched.size();
  const uint8_t endByte = 0;
  out.write(&endByte, 1);
  out.commit();
  progress.finish();

  // The archive itself may be on standard output.
  if (!options.quiet)
    std::fprintf(out.onStandardOutput() ? stderr : stdout,
                 "Made %s: %zu member%s, %llu bytes in a payload of %llu "
                 "(%s extractor%s)\n",
                 toStandardOutput ? "the archive on standard output"
                                  : printablePath(options.output).c_str(),
                 members.size(), members.size() == 1 ? "" : "s",
                 (unsigned long long)total, (unsigned long long)payload,
                 forDos                                ? "DOS"
                 : stub.size() >= 4 && stub[0] == 0x7F ? "host"
                                                       : "other",
                 options.keyword.empty() ? "" : ", with a keyword");
}
