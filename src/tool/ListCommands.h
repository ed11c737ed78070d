// The commands that look into archives: list, its JSON form, and test.
#pragma once

#include <string>
#include <vector>

#include "reader/MemberScan.h"

// Each runs over the archives in turn: 0 when every one is sound, else 1,
// each failure reported with its file's name.
int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options);
int testArchives(const std::vector<std::string> &paths,
                 const NameOptions &names, bool quiet);
// The listing as one JSON document (reader/JsonListing.h): 1 also when a
// pattern chooses nothing, which prints no document. A file that is no
// archive ends the command with std::runtime_error.
int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options);
