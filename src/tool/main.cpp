// sfxtool: makes, lists, tests and extracts self-extracting archives.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "autorun/AutoRunBatch.h"
#include "names/ControlEscapes.h"
#include "names/NameCodec.h"
#include "platform/host/StandardFiles.h"
#include "reader/MemberScan.h"
#include "tool/Command.h"
#include "tool/ExtractCommand.h"
#include "tool/ListCommands.h"
#include "tool/MakeArchive.h"
#include "tool/StandardOutput.h"
#include "writer/InputTree.h"
#include "writer/MemberTime.h"
#include "writer/OutputFile.h"
#include "writer/Stub.h"

// A command whose output is standard output has nowhere to write it when
// standard output was closed at start-up (and stands in as /dev/null for
// reading): it is refused before any work.
void needStandardOutput() {
  if (standardFileWasClosed(1))
    throw std::runtime_error("cannot write standard output: " +
                             std::string(std::strerror(EBADF)));
}

static int runCommand(int argc, char **argv) {
  CLI::App app{"sfxtool: make, list, test and extract self-extracting "
               "archives"};
  app.name("sfxtool");
  app.require_subcommand(1);
  app.fallthrough();
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "print nothing but errors and questions");
  app.set_version_flag("--version", "sfxtool " SFX_VERSION);

  // make
  MakeOptions make;
  std::string level = "default";
  CLI::App *makeCmd = app.add_subcommand(
      "make", "Make a self-extracting archive from files and directories");
  makeCmd->footer(
      "A directory's files are stored under names relative to the directory "
      "itself, with backslashes between directories, in sorted order; empty "
      "directories are not stored. Each member is compressed unless that "
      "does not make it smaller. The output must be none of the inputs and "
      "lie outside every input directory.");
  makeCmd->add_option("PATH", make.paths, "files and directories to store")
      ->required();
  makeCmd
      ->add_option("-o,--output", make.output,
                   "the archive to write (- for standard output)")
      ->required();
  makeCmd->add_flag("--follow-links", make.followLinks,
                    "store the files and directories symbolic links lead to "
                    "(by default they are skipped)");
  makeCmd
      ->add_option("--stub", make.stub,
                   "the extractor: a stub's name (sfxtool stubs lists them), "
                   "host for this machine's, or the path of a stub")
      ->capture_default_str();
  makeCmd->add_option("--keyword", make.keyword,
                      "word that lets the extractor run the auto-run batch "
                      "(at most 79 bytes)");
  makeCmd->add_option("--message", make.messageFile,
                      "text shown with a yes/no question before extraction");
  makeCmd->add_option("--autorun", make.autorunFile,
                      std::string("batch file stored as ") + kBatchName +
                          ", the last member");
  makeCmd
      ->add_option("--mtime", make.mtime,
                   "the date and time of every member: \"YYYY-MM-DD "
                   "HH:MM:SS\" stored as it stands, the same with Z or an "
                   "offset (+HH:MM) for a moment, or @SECONDS since 1970; by "
                   "default each file's own, no later than SOURCE_DATE_EPOCH "
                   "when that is set")
      ->type_name("TIME")
      ->check(CLI::Validator(mtimeFault, ""));
  makeCmd->add_flag("--store", make.store, "store every member uncompressed");
  makeCmd
      ->add_option("-j,--jobs", make.threads,
                   "threads to work with (default: one per core)")
      ->check(CLI::Range(1, 256));
  makeCmd->add_option("--level", level, "compression effort")
      ->check(CLI::IsMember({"fast", "default", "best"}))
      ->capture_default_str();

  // How list, test and extract name and choose members.
  NameOptions names;
  // extract takes its patterns after the archive; list and test, which take
  // several archives, with --name.
  auto addNameOptions = [&names](CLI::App *cmd, bool positional) {
    const char *patternHelp = "members to take: shell patterns (*, ?, [...]) "
                              "over the names list shows";
    if (positional)
      cmd->add_option("NAME", names.patterns, patternHelp);
    else
      cmd->add_option("-n,--name", names.patterns,
                      std::string(patternHelp) + "; may be repeated")
          ->allow_extra_args(false);
    cmd->add_option("--codepage", names.codePage,
                    "the names' code page: CP437, CP932, any other iconv "
                    "knows, raw (bytes as stored) or auto (CP932 or CP437, "
                    "from the names)")
        ->capture_default_str()
        ->check([](const std::string &codePage) {
          return NameCodec::known(codePage)
                     ? std::string()
                     : "iconv knows no code page " + codePage;
        });
  };

  // list
  std::vector<std::string> archives;
  ListOptions list;
  bool json = false;
  CLI::App *listCmd =
      app.add_subcommand("list", "List the members of each archive");
  listCmd->add_option("FILE", archives, "archives or bare payloads")
      ->required();
  addNameOptions(listCmd, false);
  listCmd->add_flag("--show-keyword", list.showKeyword,
                    "print the auto-run keyword itself");
  CLI::Option *jsonFlag = listCmd->add_flag(
      "--json", json, "print the listing as one JSON document");
  listCmd
      ->add_flag("--check", list.check,
                 "decode every member and say whether its CRC matched")
      ->needs(jsonFlag);

  // test
  CLI::App *testCmd = app.add_subcommand(
      "test", "Decode every member of each archive and check its CRC, "
              "writing nothing");
  testCmd->add_option("FILE", archives, "archives or bare payloads")
      ->required();
  addNameOptions(testCmd, false);

  // extract
  ExtractOptions extract;
  std::string overwrite = "ask";
  CLI::App *extractCmd = app.add_subcommand(
      "extract", "Extract an archive (host or DOS) with its own extractor; "
                 "the auto-run batch is never run");
  extractCmd->footer(
      "Names are written as UTF-8, converted from the archive's code page "
      "(--codepage). A member not chosen by a NAME is skipped as a declined "
      "one is; the message is shown and asked whatever is chosen.");
  extractCmd->add_option("FILE", extract.archive, "archive or bare payload")
      ->required();
  addNameOptions(extractCmd, true);
  CLI::Option *directory =
      extractCmd->add_option("-d,--directory", extract.directory,
                             "extract into this directory (made if missing)");
  CLI::Option *keepPaths = extractCmd->add_flag(
      "-x,--keep-paths", extract.keepPaths, "keep the stored directories");
  CLI::Option *attributes =
      extractCmd->add_flag("-a,--attributes", extract.restoreAttributes,
                           "restore the stored attributes (read-only)");
  CLI::Option *overwriteOption =
      extractCmd
          ->add_option("--overwrite", overwrite,
                       "an existing file: ask, always replace it, or never "
                       "replace it")
          ->check(CLI::IsMember({"ask", "always", "never"}))
          ->capture_default_str();
  extractCmd
      ->add_flag("-p,--to-stdout", extract.toStdout,
                 "write the chosen members' data to standard output, "
                 "checked against their CRCs (the message is left out)")
      ->excludes(directory, keepPaths, attributes, overwriteOption);

  // payload
  std::string archive, out;
  CLI::App *payloadCmd = app.add_subcommand(
      "payload", "Write an archive's raw payload (keyword, members, end "
                 "byte)");
  payloadCmd->add_option("FILE", archive, "archive")->required();
  payloadCmd
      ->add_option("-o,--output", out,
                   "the payload file to write (- for standard output)")
      ->required();

  // wrap
  std::string payload, stub = "host", name;
  bool nameGiven = false;
  CLI::App *wrap = app.add_subcommand(
      "wrap", "Join an extractor stub and a payload (a raw one, or any "
              "archive's) into a self-extracting file");
  wrap->add_option("PAYLOAD", payload,
                   "a bare payload (keyword, members, end byte), or any "
                   "archive the tool reads, whose payload is taken")
      ->required();
  wrap->add_option("-o,--output", out,
                   "the self-extracting file to write (- for standard output)")
      ->required();
  wrap->add_option("--stub", stub,
                   "the extractor: a stub's name (sfxtool stubs lists them), "
                   "host for this machine's, or the path of a stub")
      ->capture_default_str();
  wrap->add_option("--name", name,
                   "fallback name the extractor looks for (8.3); default: "
                   "OUT's own name when it is a valid 8.3 name")
      ->each([&](const std::string &) { nameGiven = true; });
  bool force = false;
  wrap->add_flag("--force", force,
                 "wrap a payload that is not sound (a damaged or missing "
                 "header, data past the end)");

  const Command stubsCmd = addStubsCommand(app, GlobalOptions{quiet});

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    if (*stubsCmd.app) {
      return stubsCmd.run();
    } else if (*makeCmd) {
      make.level = level == "fast"   ? kFastLevel
                   : level == "best" ? kBestLevel
                                     : kDefaultLevel;
      make.quiet = quiet;
      if (isStandardOutput(make.output))
        needStandardOutput();
      makeArchive(make);
    } else if (*listCmd) {
      list.names = names;
      needStandardOutput();
      return json ? listArchivesJson(archives, list)
                  : listArchives(archives, list);
    } else if (*testCmd) {
      return testArchives(archives, names, quiet);
    } else if (*extractCmd) {
      extract.names = names;
      extract.quiet = quiet;
      extract.overwrite = overwrite == "always"  ? Overwrite::always
                          : overwrite == "never" ? Overwrite::never
                                                 : Overwrite::ask;
      if (extract.toStdout) {
        needStandardOutput();
        return extractToStdout(extract);
      }
      return extractArchive(extract);
    } else if (*payloadCmd) {
      if (isStandardOutput(out))
        needStandardOutput();
      InputSet inputs;
      inputs.add(archive);
      const std::string refused = inputs.refusal(out);
      if (!refused.empty())
        throw std::runtime_error("cannot write " + printablePath(out) + ": " +
                                 refused);
      writePayload(archive, out);
    } else if (*wrap) {
      if (isStandardOutput(out))
        needStandardOutput();
      if (!nameGiven)
        name = defaultFallbackName(out);
      else if (!isDos83Name(name))
        throw std::runtime_error("--name must be a DOS 8.3 name: " +
                                 printablePath(name));
      wrapPayload(payload, stub, out, name, force);
    }
  } catch (const std::exception &e) {
    flushStandardOutput();
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  // Writes to a standard output that was closed fail, as they would have.
  openClosedStandardFiles(ClosedOutputs::refused);
  const int code = runCommand(argc, argv);
  // What stdio still holds, and the close, are part of the command's work:
  // an answer that never arrived is a failure.
  const std::string fault = closeStandardOutput();
  if (fault.empty())
    return code;
  std::fprintf(stderr, "sfxtool: cannot write standard output: %s\n",
               fault.c_str());
  return code == 0 ? 1 : code;
}
