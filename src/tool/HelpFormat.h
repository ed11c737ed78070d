// How sfxtool's --help reads: each option's switches and the name of its
// value, then what it does in words, its default at the end; each command
// with its short name; and a command's examples below its options.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>

class HelpFormatter : public CLI::Formatter {
public:
  HelpFormatter();
  std::string make_option(const CLI::Option *opt,
                          bool is_positional) const override;
  std::string make_option_opts(const CLI::Option *opt) const override;
  std::string make_option_desc(const CLI::Option *opt) const override;
  std::string make_subcommand(const CLI::App *sub) const override;
};

// The name an option's value is shown by: the option's own type name when
// it was given one ("TIME", "FILE"), else its long name in capitals
// ("--level" LEVEL); empty for a flag, which takes none.
std::string valueName(const CLI::Option &opt);

// Adds command lines to the end of cmd's help, under "Examples:", one a
// line, after any closing note it has.
void addExamples(CLI::App &cmd, std::initializer_list<const char *> lines);
