/*
 * Implements the payload subcommand. It finds where an archive's payload starts and copies from
 * there to the file's end into an output that is committed only after the whole copy. Before
 * writing, the command's callback checks that standard output is usable when it is the target, and
 * that the output does not clash with the archive.
 */
#include "tool/PayloadCommand.h"

#include <memory>
#include <stdexcept>

#include "names/ControlEscapes.h"
#include "reader/MappedArchive.h"
#include "tool/Command.h"
#include "tool/ExtractorLayout.h"
#include "tool/HelpFormat.h"
#include "writer/InputTree.h"
#include "writer/OutputFile.h"

void writePayload(const std::string &archive, const std::string &out) {
  const MappedArchive image(archive);
  const ArchiveLayout layout = layoutOf(image, archive);
  // The output's mode is derived from the archive's own mode.
  AtomicFile file(out, modeFromInput(kDataMode, modeOf(archive)));
  image.copyTo(file, layout.payloadStart);
  file.commit();
}

Command addPayloadCommand(CLI::App &app, const GlobalOptions &) {
  struct Flags {
    std::string archive, out;
  };
  // Shared so that the parsed values outlive this function: CLI11 fills them during parsing, and
  // the returned callback reads them later.
  const auto flags = std::make_shared<Flags>();
  CLI::App *cmd = app.add_subcommand(
      "payload", "Write an archive's raw payload (keyword, members, end "
                 "byte)");
  cmd->add_option("FILE", flags->archive, "archive")->required();
  cmd->add_option("-o,--output", flags->out,
                  "the payload file to write (- for standard output)")
      ->type_name("FILE")
      ->required();
  addExamples(*cmd, {"sfxtool payload SETUP.EXE -o payload.raw",
                     "sfxtool payload SETUP.EXE -o - | sha256sum"});

  return {cmd, [flags] {
            const std::string &archive = flags->archive, &out = flags->out;
            if (isStandardOutput(out))
              needStandardOutput();
            InputSet inputs;
            inputs.add(archive);
            // An output that is the archive itself is refused here, before writePayload opens
            // anything for writing.
            const std::string refused = inputs.refusal(out);
            if (!refused.empty())
              throw std::runtime_error("cannot write " + printablePath(out) +
                                       ": " + refused);
            writePayload(archive, out);
            return 0;
          }};
}
