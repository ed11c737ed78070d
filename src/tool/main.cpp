// sfxtool: makes, lists, tests and extracts self-extracting archives.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <stdexcept>

#include "autorun/AutoRunBatch.h"
#include "platform/host/StandardFiles.h"
#include "tool/ExtractCommand.h"
#include "tool/FileIo.h"
#include "tool/MakeArchive.h"
#include "tool/MemberScan.h"
#include "tool/Stub.h"

int main(int argc, char **argv) {
  openClosedStandardFiles();
  CLI::App app{"sfxtool: make, list, test and extract self-extracting "
               "archives"};
  app.name("sfxtool");
  app.require_subcommand(1);
  app.fallthrough();
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "print nothing but errors and questions");
  app.set_version_flag("--version", "sfxtool 1.0");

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
                   "the extractor: host, dos or the path of a stub")
      ->capture_default_str();
  makeCmd->add_option("--keyword", make.keyword,
                      "word that lets the extractor run the auto-run batch "
                      "(at most 79 bytes)");
  makeCmd->add_option("--message", make.messageFile,
                      "text shown with a yes/no question before extraction");
  makeCmd->add_option("--autorun", make.autorunFile,
                      std::string("batch file stored as ") + kBatchName +
                          ", the last member");
  makeCmd->add_flag("--store", make.store, "store every member uncompressed");
  makeCmd
      ->add_option("-j,--jobs", make.threads,
                   "threads to work with (default: one per core)")
      ->check(CLI::Range(1, 256));
  makeCmd->add_option("--level", level, "compression effort")
      ->check(CLI::IsMember({"fast", "default", "best"}))
      ->capture_default_str();

  // list
  std::string archive;
  bool showKeyword = false;
  CLI::App *listCmd =
      app.add_subcommand("list", "List the members of an archive");
  listCmd->add_option("FILE", archive, "archive or bare payload")->required();
  listCmd->add_flag("--show-keyword", showKeyword,
                    "print the auto-run keyword itself");

  // test
  CLI::App *testCmd = app.add_subcommand(
      "test", "Decode every member and check its CRC, writing nothing");
  testCmd->add_option("FILE", archive, "archive or bare payload")->required();

  // extract
  ExtractOptions extract;
  CLI::App *extractCmd = app.add_subcommand(
      "extract", "Extract an archive (host or DOS) with its own extractor; "
                 "the auto-run batch is never run");
  extractCmd->add_option("FILE", extract.archive, "archive or bare payload")
      ->required();
  extractCmd->add_option("-d,--directory", extract.directory,
                         "extract into this directory (made if missing)");
  extractCmd->add_flag("-x,--keep-paths", extract.keepPaths,
                       "keep the stored directories");
  extractCmd->add_flag("-a,--attributes", extract.restoreAttributes,
                       "restore the stored attributes (read-only)");

  // payload
  std::string out;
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
      "wrap", "Join an extractor stub and a raw payload into a "
              "self-extracting file");
  wrap->add_option("PAYLOAD", payload,
                   "raw payload: keyword, members, end byte")
      ->required();
  wrap->add_option("-o,--output", out,
                   "the self-extracting file to write (- for standard output)")
      ->required();
  wrap->add_option("--stub", stub, "host, dos or the path of a stub")
      ->capture_default_str();
  wrap->add_option("--name", name,
                   "fallback name the extractor looks for (8.3); default: "
                   "OUT's own name when it is a valid 8.3 name")
      ->each([&](const std::string &) { nameGiven = true; });
  bool force = false;
  wrap->add_flag("--force", force,
                 "wrap a payload that is not sound (a damaged or missing "
                 "header, data past the end)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    if (*makeCmd) {
      make.level = level == "fast"   ? kFastLevel
                   : level == "best" ? kBestLevel
                                     : kDefaultLevel;
      make.quiet = quiet;
      makeArchive(make);
    } else if (*listCmd) {
      return listArchive(archive, showKeyword);
    } else if (*testCmd) {
      return testArchive(archive, quiet);
    } else if (*extractCmd) {
      extract.quiet = quiet;
      extractArchive(extract);
    } else if (*payloadCmd) {
      InputSet inputs;
      inputs.add(archive);
      const std::string refused = inputs.refusal(out);
      if (!refused.empty())
        throw std::runtime_error("cannot write " + out + ": " + refused);
      writePayload(archive, out);
    } else if (*wrap) {
      if (!nameGiven)
        name = defaultFallbackName(out);
      else if (!isDos83Name(name))
        throw std::runtime_error("--name must be a DOS 8.3 name: " + name);
      wrapPayload(payload, stub, out, name, force);
    }
  } catch (const std::exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return 1;
  }
  return 0;
}
