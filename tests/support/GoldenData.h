// The small archives of tests/data (tests/data/INDEX says what each shows),
// and the members of one as the extractor's header reader finds them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDos.h"
#include "archive/Keyword.h"
#include "archive/MemberHeader.h"

inline std::string goldenPath(const std::string &name) {
  return std::string(SFX_TEST_DATA_DIR) + "/" + name;
}

inline Bytes goldenArchive(const std::string &name) {
  std::ifstream f(goldenPath(name), std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", goldenPath(name).c_str());
    std::abort();
  }
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct GoldenMember {
  std::string name;
  Bytes stored; // the member's data as the archive holds it
  uint32_t unpackedSize;
};

// The members up to the end of the archive or the first header it rejects.
inline std::vector<GoldenMember> goldenMembers(const std::string &name) {
  const Bytes payload = goldenArchive(name);
  const DosHandle handle = 6;
  MemoryDos dos;
  dos.serve(payload.data(), payload.size());
  AutoRunKeyword keyword;
  readAutoRunKeyword(dos, handle, keyword);
  std::unique_ptr<MemberHeader> h(new MemberHeader());
  std::vector<GoldenMember> members;
  while (readMemberHeader(dos, handle, *h) == headerRead) {
    const size_t end = std::min(dos.archivePos + h->packedSize, payload.size());
    members.push_back(
        {std::string(h->name, h->name + h->nameLength),
         Bytes(payload.begin() + dos.archivePos, payload.begin() + end),
         h->unpackedSize});
    dos.seekForward(handle, h->packedSize);
  }
  return members;
}

// The data of the member called member in the archive name.
inline GoldenMember goldenMember(const std::string &name,
                                 const std::string &member) {
  for (const GoldenMember &m : goldenMembers(name))
    if (m.name == member)
      return m;
  std::fprintf(stderr, "no member %s in %s\n", member.c_str(), name.c_str());
  std::abort();
}
