// sfxtool wrap: its flags and its run; the wrapping is wrapPayload's.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "names/ControlEscapes.h"
#include "tool/Command.h"
#include "tool/HelpFormat.h"
#include "writer/OutputFile.h"
#include "writer/Stub.h"

// The flags are shared between the option bindings and the run closure through one shared_ptr. At
// run time, a missing --name is replaced by a name derived from the output path, and any warning
// from wrapPayload is printed while the exit status stays 0.
Command addWrapCommand(CLI::App &app, const GlobalOptions &) {
  struct Flags {
    std::string payload, out, stub = "host", name;
    // nameGiven is set only by the --name option's each callback. That callback runs only for a
    // value that passed the 8.3 check, which rejects an empty name, so an explicit name is never
    // replaced by the default.
    bool nameGiven = false;
    bool force = false;
  };
  const auto flags = std::make_shared<Flags>();
  Flags &f = *flags;
  CLI::App *cmd = app.add_subcommand(
      "wrap", "Join an extractor stub and a payload (a raw one, or any "
              "archive's) into a self-extracting file");
  cmd->add_option("PAYLOAD", f.payload,
                  "a bare payload (keyword, members, end byte), or any "
                  "archive the tool reads, whose payload is taken")
      ->required();
  cmd->add_option("-o,--output", f.out,
                  "the self-extracting file to write (- for standard output)")
      ->type_name("FILE")
      ->required();
  cmd->add_option("--stub", f.stub,
                  "the extractor: a stub's name (sfxtool stubs lists them), "
                  "host for this machine's, or the path of a stub")
      ->capture_default_str();
  cmd->add_option("--name", f.name,
                  "fallback name the extractor looks for (8.3); default: the "
                  "output's own name when it is a valid 8.3 name")
      ->check(
          [](const std::string &name) {
            // An empty string accepts the value. A non-empty one is the error text shown, with the
            // name made printable.
            return isDos83Name(name)
                       ? std::string()
                       : "must be a DOS 8.3 name: " + printablePath(name);
          },
          "")
      ->each([flags](const std::string &) { flags->nameGiven = true; });
  cmd->add_flag("--force", f.force,
                "wrap a payload that is not sound (a damaged or missing "
                "header, data past the end)");
  addExamples(*cmd, {"sfxtool wrap payload.raw --stub dos -o SETUP.EXE",
                     "sfxtool wrap OLD.EXE --stub linux-x86_64 -o setup"});

  return {cmd, [flags] {
            Flags &f = *flags;
            // needStandardOutput is called only when the output is standard output ("-").
            if (isStandardOutput(f.out))
              needStandardOutput();
            if (!f.nameGiven)
              f.name = defaultFallbackName(f.out);
            // A non-empty return is a warning, not a failure: it goes to stderr and the command
            // still returns 0.
            const std::string warning =
                wrapPayload(f.payload, f.stub, f.out, f.name, f.force);
            if (!warning.empty())
              std::fprintf(stderr, "sfxtool: warning: %s\n", warning.c_str());
            return 0;
          }};
}
