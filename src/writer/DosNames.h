// The names of an archive for DOS: the host's UTF-8 names converted into a
// DOS code page and, on request, names DOS cannot take given short ones in
// the style DOS users know (LONGNA~1.TXT).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "names/CodePageEncoder.h"
#include "writer/InputTree.h"

// A name that was given a short one: the path as the host names it, "/"
// between directories, and the path as stored, "\" between them, both in
// UTF-8.
struct NameMapEntry {
  std::string original;
  std::string stored;
};

struct DosNamesResult {
  std::vector<NameMapEntry> mapped; // in the order the members come
  bool longNames = false; // a name needed a short one (refused without map)
};

// Whether the characters make a DOS 8.3 name: 1 to 8 bytes, optionally a
// dot and 1 to 3 more, none of its one-byte characters a space, a control
// character or one DOS refuses (" * + , / : ; < = > ? [ \ ] |). A character
// of two bytes is taken whole, whatever its second byte.
bool isDosNameOf(const std::vector<EncodedCharacter> &name);

// Whether the extractor, reading a name a character at a time where a lead
// byte takes the byte behind it along, would take a separator behind it for
// part of its last character.
bool swallowsSeparator(const std::string &bytes);

// The short name of a name DOS cannot take, unique among taken (the upper-
// case names its directory holds already): the name upper-cased, spaces and
// dots but the last left out, characters DOS refuses as "_", cut to six
// bytes and followed by ~1, ~2, ..., ~9, then by ~10, ... cut shorter so
// that it keeps to eight bytes, and the extension cut to three. *shown is
// the same in UTF-8. A directory's short name never ends in a byte that
// would take the separator along. tried keeps, per basis, the last number
// tried in the directory, so that many names alike take no longer than a
// few.
std::string shortDosName(const std::vector<EncodedCharacter> &name,
                         bool directory, const std::set<std::string> &taken,
                         std::string *shown,
                         std::map<std::string, unsigned> *tried);

// Converts the stored names of members (as the host gives them, UTF-8 with
// backslashes between directories) into encoder's code page, each name's
// host name kept in `original`. A name that does not convert (a character
// the code page lacks, bytes that are no UTF-8) is reported in errors,
// naming the character and the file or directory, once each. A name that is
// not a DOS 8.3 name, or a directory whose name would swallow the separator,
// is given a short name, unique in its directory, when shortNames is set;
// else those that are not 8.3 are reported in errors.
DosNamesResult convertDosNames(std::vector<InputFile> &members,
                               const CodePageEncoder &encoder, bool shortNames,
                               std::vector<std::string> &errors);

// The problems of text (the message) in encoder's code page, one line each
// into errors, what names the text; else the converted bytes.
std::string convertDosText(const std::string &text,
                           const CodePageEncoder &encoder,
                           const std::string &what,
                           std::vector<std::string> &errors);

// The mapping as a text of two columns: the host's path, a tab, the stored
// path, one line each, ended by lineEnd.
std::string nameMapText(const std::vector<NameMapEntry> &mapped,
                        const char *lineEnd);
