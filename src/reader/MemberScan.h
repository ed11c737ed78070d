// Choosing an archive's members by their names, and the texts of their
// fields as the listings show them. The walk itself is reader/MemberWalk.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "names/NameCodec.h"
#include "reader/MemberWalk.h"

// Whether patterns tell upper-case ASCII letters from lower-case ones.
enum class PatternCase {
  byCodePage, // not in a DOS code page, whose file systems ignore case; in
              // UTF-8 (and raw bytes) they do
  ignored,
  kept,
};

// How the members of an archive are named and chosen.
struct NameOptions {
  std::string codePage = "auto"; // see NameCodec
  // Shell patterns (fnmatch, where "*" matches "/" too) matched against the
  // names as list shows them; none chooses every member. A member one of
  // excludes matches is left out of those the patterns chose.
  std::vector<std::string> patterns;
  std::vector<std::string> excludes;
  PatternCase patternCase = PatternCase::byCodePage;
};

// The patterns and exclusions of options, over the names of an archive read
// in codePage (the one in use, not "auto").
class NamePatterns {
public:
  NamePatterns(const NameOptions &options, const std::string &codePage);

  // Whether a member of this shown name is taken.
  bool chooses(const std::string &shownName) const;
  // The patterns (not the exclusions) that match none of the names shown,
  // in the order given.
  std::vector<std::string>
  unmatched(const std::vector<std::string> &shownNames) const;
  bool ignoresCase() const { return ignoreCase_; }
  bool excludes() const { return !excludes_.empty(); }

private:
  bool matches(const std::string &pattern, const std::string &name) const;

  std::vector<std::string> patterns_, excludes_;
  bool ignoreCase_;
};

// An archive's members as a first walk over its headers finds them, the
// code page their names are read in, and the members the patterns choose.
class MemberChoice {
public:
  MemberChoice(const ArchiveImage &image, const ArchiveLayout &layout,
               const NameOptions &options);

  const std::vector<MemberEntry> &members() const { return members_; }
  const NameCodec &codec() const { return *codec_; }
  // The name as list shows it: converted, "/" between its components,
  // control characters escaped.
  std::string shownName(const MemberEntry &m) const;
  bool chosen(const MemberEntry &m) const;
  // The patterns that chose no member, in the order given.
  std::vector<std::string> unmatchedPatterns() const;
  // Whether the patterns chose members that the exclusions all left out.
  bool allExcluded() const;
  const NamePatterns &patterns() const { return patterns_; }

private:
  std::vector<MemberEntry> members_;
  std::unique_ptr<NameCodec> codec_;
  NamePatterns patterns_;
};

struct ListOptions {
  NameOptions names;
  bool showKeyword = false;
  bool check = false; // the JSON listing: each member decoded as test does
};

// Whether the exclusions left out every one of the members with the names
// shown that the patterns chose (run once every pattern matched).
bool allExcluded(const NamePatterns &patterns,
                 const std::vector<std::string> &shownNames);

// Shared with the other commands: the date and time as text (separator
// between date and time given), the attribute letters, a name with control
// bytes escaped.
std::string formatDosDateTime(uint16_t date, uint16_t time, char between = ' ');
std::string formatAttributes(uint8_t attribute);
std::string printableName(const std::string &name);
