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

// How the members of an archive are named and chosen.
struct NameOptions {
  std::string codePage = "auto"; // see NameCodec
  // Shell patterns (fnmatch, where "*" matches "/" too) matched against the
  // names as list shows them; none chooses every member.
  std::vector<std::string> patterns;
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
  const std::vector<std::string> &patterns() const { return patterns_; }

private:
  std::vector<MemberEntry> members_;
  std::unique_ptr<NameCodec> codec_;
  std::vector<std::string> patterns_;
};

struct ListOptions {
  NameOptions names;
  bool showKeyword = false;
  bool check = false; // the JSON listing: each member decoded as test does
};

// Whether shell patterns choose a member of the name shown: every member
// when there are none.
bool patternsChoose(const std::vector<std::string> &patterns,
                    const std::string &shownName);
// The patterns that choose none of the names shown, in the order given.
std::vector<std::string>
unmatchedPatterns(const std::vector<std::string> &patterns,
                  const std::vector<std::string> &shownNames);

// Shared with the other commands: the date and time as text (separator
// between date and time given), the attribute letters, a name with control
// bytes escaped.
std::string formatDosDateTime(uint16_t date, uint16_t time, char between = ' ');
std::string formatAttributes(uint8_t attribute);
std::string printableName(const std::string &name);
