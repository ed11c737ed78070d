/*
 * Looks up code pages by name, in any case, in the generated kCodePageTables and converts through
 * tableToUtf8. TableCharset only refers to its static table, which outlives every converter.
 */
#include "names/TableCharset.h"

#include <strings.h>

#include "names/CharsetTables.h"

namespace {

// kCodePageTables, written by make_charset_tables.
#include "CharsetTables.inc"

class TableCharset : public Charset {
public:
  explicit TableCharset(const CodePageTable &table) : table_(table) {}

  std::string toUtf8(const std::string &in, bool *clean) const override {
    return tableToUtf8(table_, in, clean);
  }

private:
  const CodePageTable &table_;
};

} // namespace

std::unique_ptr<Charset> openTableCharset(const std::string &codePage) {
  for (const CodePageTable &table : kCodePageTables)
    if (strcasecmp(table.name, codePage.c_str()) == 0)
      return std::make_unique<TableCharset>(table);
  return nullptr;
}

const std::vector<std::string> &tableCharsetNames() {
  // Built once on the first call, in table order, and kept for the life of the program, so the
  // returned reference stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CodePageTable &table : kCodePageTables)
      all.push_back(table.name);
    return all;
  }();
  return names;
}
