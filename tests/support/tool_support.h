// Helpers of the tool's tests: trees of files with chosen contents, times
// and permissions, and the tool run on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "HostRunner.h"
#include "Samples.h"

namespace tooltest {

// The tool stores the files' times as the tests set them: a
// SOURCE_DATE_EPOCH from outside (a package build sets one) would clamp them.
inline ProgramResult runTool(std::vector<std::string> args,
                             const std::string &dir,
                             const std::string &input = "") {
  unsetenv("SOURCE_DATE_EPOCH");
  args.insert(args.begin(), SFX_TOOL_PATH);
  return runProgram(args, dir, input);
}

struct TreeFile {
  std::string path; // relative, with slashes
  Bytes data;
  time_t mtime;
  bool readOnly = false;
};

// Makes every directory along dir/relative's parent.
inline void makeParents(const std::string &dir, const std::string &relative) {
  for (size_t cut = relative.find('/'); cut != std::string::npos;
       cut = relative.find('/', cut + 1))
    mkdir((dir + "/" + relative.substr(0, cut)).c_str(), 0755);
}

inline void writeTree(const std::string &dir,
                      const std::vector<TreeFile> &files) {
  mkdir(dir.c_str(), 0755);
  for (const TreeFile &f : files) {
    makeParents(dir, f.path);
    const std::string path = dir + "/" + f.path;
    writeBytes(path, f.data);
    const struct timeval times[2] = {{f.mtime, 0}, {f.mtime, 0}};
    utimes(path.c_str(), times);
    if (f.readOnly)
      chmod(path.c_str(), 0444);
  }
}

inline time_t modificationTime(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : (time_t)-1;
}

inline bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The DOS extractor, built beside the tool.
inline std::string dosStubPath() {
  const std::string tool = SFX_TOOL_PATH;
  return tool.substr(0, tool.rfind('/')) + "/SFXSTUB.EXE";
}

// sfxtool list's Kind line, its text given with %zu for the payload's offset.
inline std::string kindLine(const char *kind, size_t payloadStart) {
  char text[200];
  std::snprintf(text, sizeof text, kind, payloadStart);
  return std::string("Kind:    ") + text + "\n";
}

} // namespace tooltest
