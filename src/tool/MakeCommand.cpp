// sfxtool make: its flags and its run; the making is makeArchive's.
#include <memory>
#include <string>
#include <strings.h>

#include "autorun/AutoRunBatch.h"
#include "names/TableCharset.h"
#include "tool/Command.h"
#include "tool/HelpFormat.h"
#include "tool/MakeArchive.h"
#include "writer/MemberTime.h"
#include "writer/OutputFile.h"

// Registers the subcommand and returns it with its run action. CLI11 parses the options into the
// shared Flags, and only the action, run after parsing, completes MakeOptions and calls
// makeArchive.
Command addMakeCommand(CLI::App &app, const GlobalOptions &global) {
  // CLI11 writes most options straight into MakeOptions. The level and the dos-names mode are kept
  // here as words from a fixed set, and the action turns them into the int level and the bool
  // shortNames.
  struct Flags {
    MakeOptions make;
    std::string level = "default";
    std::string dosNames = "refuse";
  };
  // The parsers keep references into Flags, and the returned action captures the pointer and
  // outlives this function. A shared_ptr keeps those references valid where a local object would
  // leave them dangling.
  const auto flags = std::make_shared<Flags>();
  MakeOptions &make = flags->make;
  CLI::App *cmd = app.add_subcommand(
      "make", "Make a self-extracting archive from files and directories");
  cmd->footer(
      "A directory's files are stored under names relative to the directory "
      "itself, with backslashes between directories, in sorted order; empty "
      "directories are not stored. Each member is compressed unless that "
      "does not make it smaller. The output must be none of the inputs and "
      "lie outside every input directory.");
  cmd->add_option("PATH", make.paths, "files and directories to store")
      ->required();
  cmd->add_option("-o,--output", make.output,
                  "the archive to write (- for standard output)")
      ->type_name("FILE")
      ->required();
  cmd->add_flag("--follow-links", make.followLinks,
                "store the files and directories symbolic links lead to "
                "(by default they are skipped)");
  cmd->add_option("--stub", make.stub,
                  "the extractor: a stub's name (sfxtool stubs lists them), "
                  "host for this machine's, or the path of a stub")
      ->capture_default_str();
  cmd->add_option("--keyword", make.keyword,
                  "word that lets the extractor run the auto-run batch "
                  "(at most 79 bytes)")
      ->type_name("WORD");
  cmd->add_option("--message", make.messageFile,
                  "text shown with a yes/no question before extraction")
      ->type_name("FILE");
  cmd->add_option("--autorun", make.autorunFile,
                  std::string("batch file stored as ") + kBatchName +
                      ", the last member")
      ->type_name("FILE");
  cmd->add_option("--mtime", make.mtime,
                  "the date and time of every member: \"YYYY-MM-DD "
                  "HH:MM:SS\" stored as it stands, the same with Z or an "
                  "offset (+HH:MM) for a moment, or @SECONDS since 1970; by "
                  "default each file's own, no later than SOURCE_DATE_EPOCH "
                  "when that is set")
      ->type_name("TIME")
      ->check(CLI::Validator(mtimeFault, ""));
  cmd->add_option("--codepage", make.codePage,
                  "for --stub dos: the DOS code page that names and the "
                  "message are converted to from UTF-8 (default CP437; "
                  "CP850, CP852, CP866, CP932, ...)")
      ->type_name("NAME")
      ->transform(
          [](std::string page) {
            // The page is matched against every known table name without regard to case, and the
            // table's own spelling is returned, so "cp850" is stored as the table writes it. While
            // it scans, it builds a space-separated list of all names, so an unknown page is
            // refused with every page it could have been.
            std::string all;
            for (const std::string &known : tableCharsetNames()) {
              if (strcasecmp(known.c_str(), page.c_str()) == 0)
                return known;
              all += (all.empty() ? "" : " ") + known;
            }
            throw CLI::ValidationError("no DOS code page " + page +
                                       " (the code pages: " + all + ")");
          },
          "", "");
  // Only the word "map" turns on short names; "refuse", the default, leaves shortNames false.
  cmd->add_option("--dos-names", flags->dosNames,
                  "for --stub dos: refuse names that are not DOS 8.3 names, "
                  "or map them to unique short names (LONGNA~1.TXT), shown "
                  "as they are given")
      ->type_name("MODE")
      ->check(CLI::IsMember({"refuse", "map"}))
      ->capture_default_str();
  cmd->add_option("--name-map", make.nameMap,
                  "with --dos-names map: write the short names given to "
                  "FILE (- for standard output), a line each: the host's "
                  "path, a tab, the stored path")
      ->type_name("FILE");
  cmd->add_flag("--name-map-member", make.nameMapMember,
                std::string("with --dos-names map: store the same lines, in "
                            "the code page with CR LF, as the member ") +
                    kNameMapMember);
  cmd->add_flag("--store", make.store, "store every member uncompressed");
  // A value given must lie in 1 to 256; left unset it stays 0, which makeArchive takes as one
  // thread per core.
  cmd->add_option("-j,--jobs", make.threads,
                  "threads to work with (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  cmd->add_option("--level", flags->level,
                  "compression effort: fast, default or best")
      ->check(CLI::IsMember({"fast", "default", "best"}))
      ->capture_default_str();
  addExamples(*cmd,
              {"sfxtool make -o SETUP --message README.TXT files",
               "sfxtool make --stub dos --dos-names map -o SETUP.EXE files",
               "SOURCE_DATE_EPOCH=1700000000 sfxtool make -o SETUP files"});

  // global is captured by reference, so the GlobalOptions object must outlive both parsing and
  // running; quiet is read here, once parsing has filled it, not when the command is added.
  return {cmd, [flags, &global] {
            MakeOptions &make = flags->make;
            // IsMember allows only fast, default or best, so every word but fast and best gives
            // kDefaultLevel.
            make.level = flags->level == "fast"   ? kFastLevel
                         : flags->level == "best" ? kBestLevel
                                                  : kDefaultLevel;
            make.quiet = global.quiet;
            make.shortNames = flags->dosNames == "map";
            // For an output of "-", needStandardOutput is called before makeArchive starts.
            if (isStandardOutput(make.output))
              needStandardOutput();
            // makeArchive throws std::runtime_error on anything it refuses, and that leaves the
            // action, so 0 is returned only once the archive is complete.
            makeArchive(make);
            return 0;
          }};
}
