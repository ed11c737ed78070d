/*
 * Turns the walk's members into names as the listings show them and decides which of them the
 * user's patterns and exclusions take. MemberChoice walks the archive once and builds a NameCodec
 * from the stored names, adding the message texts when the code page is chosen automatically. It
 * then builds NamePatterns over the code page the codec settled on. Every match is made against
 * the shown name, after conversion and control escaping. The date, attribute and name formatters
 * here serve other commands too.
 */
#include "reader/MemberScan.h"

#include <cstdio>
#include <fnmatch.h>
#include <memory>
#include <vector>

#include "archive/DosDateTime.h"
#include "names/ControlEscapes.h"
#include "names/Utf8Charset.h"

std::string formatDosDateTime(uint16_t date, uint16_t time, char between) {
  const DosDateTime t = unpackDosDateTime(date, time);
  char text[32];
  // With the default space between, a stamp comes out as, for example, "1994-03-07 12:30:04".
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.year,
                t.month, t.day, between, t.hour, t.minute, t.second);
  return text;
}

std::string formatAttributes(uint8_t attribute) {
  std::string s = "----";
  const char letters[] = "RHSA";
  const uint8_t bits[] = {kReadOnlyAttribute, kHiddenAttribute,
                          kSystemAttribute, kArchiveAttribute};
  // Each of the four places holds its letter or '-', so read-only and archive bits together give
  // "R--A".
  for (int i = 0; i < 4; i++)
    if (attribute & bits[i])
      s[i] = letters[i];
  return s;
}

std::string printableName(const std::string &name) {
  return escapeControls(name, false);
}

static std::vector<std::string> storedNames(const std::vector<MemberEntry> &m) {
  std::vector<std::string> names;
  for (const MemberEntry &e : m)
    names.push_back(e.name);
  return names;
}

// The initialisers rely on the declaration order members_, codec_, patterns_: the codec reads
// members_, and patterns_ reads the code page the codec chose.
MemberChoice::MemberChoice(const ArchiveImage &image,
                           const ArchiveLayout &layout,
                           const NameOptions &options)
    : members_(walkMembers(image, layout)),
      codec_(std::make_unique<NameCodec>(
          options.codePage, storedNames(members_),
          NameCodec::automatic(options.codePage) ? messageTexts(image, layout)
                                                 : std::vector<std::string>())),
      patterns_(options, codec_->codePage()) {}

std::string MemberChoice::shownName(const MemberEntry &m) const {
  return printableName(codec_->readable(m.name));
}

bool MemberChoice::chosen(const MemberEntry &m) const {
  return patterns_.chooses(shownName(m));
}

// Recomputed from the codec on each call; nothing is cached.
static std::vector<std::string> shownNames(const MemberChoice &choice) {
  std::vector<std::string> names;
  for (const MemberEntry &m : choice.members())
    names.push_back(choice.shownName(m));
  return names;
}

std::vector<std::string> MemberChoice::unmatchedPatterns() const {
  return patterns_.unmatched(shownNames(*this));
}

bool MemberChoice::allExcluded() const {
  return ::allExcluded(patterns_, shownNames(*this));
}

static bool caseIgnored(PatternCase rule, const std::string &codePage) {
  switch (rule) {
  case PatternCase::ignored:
    return true;
  case PatternCase::kept:
    return false;
  case PatternCase::byCodePage:
    break;
  }
  // Only byCodePage reaches here. Case is ignored unless the code page is UTF-8 or raw bytes.
  return !isUtf8CodePage(codePage) && codePage != "raw";
}

NamePatterns::NamePatterns(const NameOptions &options,
                           const std::string &codePage)
    : patterns_(options.patterns), excludes_(options.excludes),
      ignoreCase_(caseIgnored(options.patternCase, codePage)) {}

// ASCII letters alone: a DOS file system folds nothing else, and a code
// page's other letters are not the bytes fnmatch sees.
static std::string asciiLower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
  return text;
}

bool NamePatterns::matches(const std::string &pattern,
                           const std::string &name) const {
  // Both sides are lowered, so "*.txt" matches "FILE.TXT" when case is ignored.
  if (ignoreCase_)
    return fnmatch(asciiLower(pattern).c_str(), asciiLower(name).c_str(), 0) ==
           0;
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool NamePatterns::chooses(const std::string &shownName) const {
  // With no patterns every name starts chosen. A matching pattern chooses it and any matching
  // exclusion then drops it, so exclusions win: with pattern "*.TXT" and exclusion "READ*",
  // README.TXT is not taken.
  bool chosen = patterns_.empty();
  for (const std::string &p : patterns_)
    chosen = chosen || matches(p, shownName);
  for (const std::string &x : excludes_)
    chosen = chosen && !matches(x, shownName);
  return chosen;
}

std::vector<std::string>
NamePatterns::unmatched(const std::vector<std::string> &shownNames) const {
  std::vector<std::string> unmatched;
  for (const std::string &p : patterns_) {
    bool any = false;
    for (const std::string &name : shownNames)
      any = any || matches(p, name);
    if (!any)
      unmatched.push_back(p);
  }
  return unmatched;
}

bool allExcluded(const NamePatterns &patterns,
                 const std::vector<std::string> &shownNames) {
  // An archive of no members is left with none by no exclusion.
  if (!patterns.excludes() || shownNames.empty())
    return false;
  // True only when chooses turns down every name.
  for (const std::string &name : shownNames)
    if (patterns.chooses(name))
      return false;
  return true;
}
