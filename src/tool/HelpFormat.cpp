#include "tool/HelpFormat.h"

#include <cctype>
#include <sstream>

HelpFormatter::HelpFormatter() {
  label("Positionals", "Arguments");
  label("SUBCOMMAND", "COMMAND");
}

std::string HelpFormatter::make_option(const CLI::Option *opt,
                                       bool is_positional) const {
  std::stringstream out;
  const std::string name =
      is_positional ? make_option_name(opt, true)
                    : make_option_name(opt, false) + make_option_opts(opt);
  CLI::detail::format_help(out, name, make_option_desc(opt), column_width_);
  return out.str();
}

std::string valueName(const CLI::Option &opt) {
  // The parser's own names say what C++ type holds the value ("TEXT",
  // "UINT"), and its checks add their ranges and choices behind a colon; a
  // flag has none.
  std::string type = opt.get_type_name();
  // The checks' text after the colon is cut: "UINT:INT in [0 - 9]" leaves "UINT".
  type = type.substr(0, type.find(':'));
  if (type.empty() || opt.get_type_size() == 0)
    return std::string();
  static const char *const generic[] = {"TEXT",   "UINT",    "INT", "FLOAT",
                                        "NUMBER", "BOOLEAN", "CHAR"};
  bool named = !type.empty();
  for (const char *g : generic)
    named = named && type != g;
  // Only a type name outside the parser's generic list is shown as given; otherwise the longest
  // long name is used, so "--dry-run" gives DRY_RUN.
  if (named)
    return type;
  std::string longest;
  for (const std::string &l : opt.get_lnames())
    if (l.size() > longest.size())
      longest = l;
  // With no long name, the name the parser gives the option is used instead.
  if (longest.empty())
    longest = opt.get_name(true, false);
  for (char &c : longest)
    c = c == '-' ? '_' : (char)std::toupper((unsigned char)c);
  return longest;
}

std::string HelpFormatter::make_option_opts(const CLI::Option *opt) const {
  const std::string value = valueName(*opt);
  return value.empty() ? value : " " + value;
}

std::string HelpFormatter::make_option_desc(const CLI::Option *opt) const {
  std::string desc = opt->get_description();
  // The default is shown only when the option has one.
  if (!opt->get_default_str().empty())
    desc += " (default: " + opt->get_default_str() + ")";
  return desc;
}

std::string HelpFormatter::make_subcommand(const CLI::App *sub) const {
  std::string name = sub->get_name();
  for (const std::string &alias : sub->get_aliases())
    name += ", " + alias;
  std::stringstream out;
  CLI::detail::format_help(out, name, sub->get_description(), column_width_);
  return out.str();
}

void addExamples(CLI::App &cmd, std::initializer_list<const char *> lines) {
  std::string footer = cmd.get_footer();
  // A blank line separates the examples from any footer already there.
  if (!footer.empty())
    footer += "\n\n";
  footer += "Examples:";
  for (const char *line : lines)
    footer += std::string("\n  ") + line;
  cmd.footer(footer);
}
