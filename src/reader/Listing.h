// What is known of an archive without extracting it, in one model: the
// archive (how it was found, its keyword, the code page of its names), each
// member with its header fields and the texts a reader shows of it, how the
// walk over the headers ended, and, once checked, what each member's data
// came to. sfxtool list prints it as a table (listingTable), list --json and
// the C library's listing as JSON (reader/JsonListing.h), the page from that
// JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "names/NameCodec.h"
#include "reader/ArchiveImage.h"
#include "reader/MemberWalk.h"

struct ListedMember {
  MemberEntry entry;    // the header's fields, the stored name, the offsets
  std::string name;     // converted from the code page, "/" between its parts
  std::string shown;    // name with control characters escaped, as list shows
  std::string letters;  // the attribute letters, "R-SA"
  std::string dateTime; // "YYYY-MM-DD HH:MM:SS", local time as stored
  // Where extracting with directories puts it, converted, "/" between its
  // components; empty when no file is written, refusal then saying why.
  std::string extractTo;
  std::string refusal;
  // Whether its data was decoded and checked, and what that found.
  bool checked = false;
  MemberCheck check;
};

struct Listing {
  std::string path; // the name it goes by, as given (empty until one is)
  ArchiveLayout layout;
  std::string kind;                  // kindName: "bare payload", ...
  std::string layoutLine;            // layoutName: the Kind line of list
  std::vector<std::string> warnings; // another reading's payload, if any
  std::string codePage;              // the one given or the one auto chose
  bool keywordPresent = false;
  std::string keyword; // converted from the code page
  bool keywordTooLong = false;
  std::vector<ListedMember> members;
  ArchiveEnd end;

  // What is wrong with the walk's end in the reader's words, or empty.
  std::string endProblem() const;
  // The auto-run batch, or null.
  const ListedMember *batch() const;
};

// Walks the archive's headers into a listing; names are read by codec.
Listing listArchive(const ArchiveImage &image, const ArchiveLayout &layout,
                    const NameCodec &codec);

// Which members a command takes: every one, or those its patterns choose.
using MemberFilter = std::function<bool(const ListedMember &)>;

// Decodes and checks each member filter takes, as the extractor would read
// it; true when every one is sound.
bool checkMembers(Listing &listing, const ArchiveImage &image,
                  const MemberFilter &filter);

// Whether the listing finds the archive sound: the walk ended well, every
// member checked is sound, and, when checked, no other reading of the file
// finds another payload.
bool listingSound(const Listing &listing, bool checked);

// A member's method and stored CRC as the table shows them: "stored" or
// "packed"; four hex digits in capitals, "----" for a member without one.
const char *methodText(const MemberEntry &m);
std::string crcText(const MemberEntry &m);

// The listing as sfxtool list prints it, from its "Archive:" line (the path
// with its control characters escaped) to its total: showKeyword shows the
// keyword's word, filter chooses the members in the table.
std::string listingTable(const Listing &listing, bool showKeyword,
                         const MemberFilter &filter);
