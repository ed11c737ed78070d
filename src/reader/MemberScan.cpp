#include "reader/MemberScan.h"

#include <cstdio>
#include <fnmatch.h>
#include <memory>
#include <vector>

#include "archive/DosDateTime.h"
#include "names/ControlEscapes.h"

std::string formatDosDateTime(uint16_t date, uint16_t time, char between) {
  const DosDateTime t = unpackDosDateTime(date, time);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.year,
                t.month, t.day, between, t.hour, t.minute, t.second);
  return text;
}

std::string formatAttributes(uint8_t attribute) {
  std::string s = "----";
  const char letters[] = "RHSA";
  const uint8_t bits[] = {kReadOnlyAttribute, kHiddenAttribute,
                          kSystemAttribute, kArchiveAttribute};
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

MemberChoice::MemberChoice(const ArchiveImage &image,
                           const ArchiveLayout &layout,
                           const NameOptions &options)
    : members_(walkMembers(image, layout)),
      codec_(std::make_unique<NameCodec>(
          options.codePage, storedNames(members_),
          NameCodec::automatic(options.codePage) ? messageTexts(image, layout)
                                                 : std::vector<std::string>())),
      patterns_(options.patterns) {}

std::string MemberChoice::shownName(const MemberEntry &m) const {
  return printableName(codec_->readable(m.name));
}

static bool matches(const std::string &pattern, const std::string &name) {
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool patternsChoose(const std::vector<std::string> &patterns,
                    const std::string &shownName) {
  if (patterns.empty())
    return true;
  for (const std::string &p : patterns)
    if (matches(p, shownName))
      return true;
  return false;
}

bool MemberChoice::chosen(const MemberEntry &m) const {
  return patternsChoose(patterns_, shownName(m));
}

std::vector<std::string> MemberChoice::unmatchedPatterns() const {
  std::vector<std::string> names;
  for (const MemberEntry &m : members_)
    names.push_back(shownName(m));
  return ::unmatchedPatterns(patterns_, names);
}

std::vector<std::string>
unmatchedPatterns(const std::vector<std::string> &patterns,
                  const std::vector<std::string> &shownNames) {
  std::vector<std::string> unmatched;
  for (const std::string &p : patterns) {
    bool any = false;
    for (const std::string &name : shownNames)
      any = any || matches(p, name);
    if (!any)
      unmatched.push_back(p);
  }
  return unmatched;
}
