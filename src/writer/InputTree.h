// The input tree of sfxtool make: the files and directories under the paths
// given, in the order they become members, and the inputs an output must not
// replace.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

// The files and directories a command reads. Its output must be none of them
// and must not lie inside one of the directories, or writing it would destroy
// an input or put the archive among the files it stores.
class InputSet {
public:
  // A file or directory as stat found it.
  void add(const std::string &path, const struct stat &st);
  // The same, stat'ed here; a path that cannot be found is left out.
  void add(const std::string &path);
  // Why output must not be written ("the output is the input X", "the output
  // lies inside the input directory D"), or empty. The output's links are
  // followed, as writing follows them; standard output is never refused.
  std::string refusal(const std::string &output) const;

private:
  struct Entry {
    std::string path;
    bool directory;
  };
  std::map<std::pair<dev_t, ino_t>, Entry> entries_;
};

// One file to become a member.
struct InputFile {
  std::string path; // on the host
  std::string name; // stored, with backslashes
  uint64_t size;
  time_t mtime;
  bool readOnly;
  // The name as the host gives it, when name holds it converted (for DOS);
  // empty otherwise.
  std::string original;
  // The member's bytes when they are made by the tool rather than read from
  // path (a message converted for DOS, the list of short names); size is
  // theirs.
  std::shared_ptr<const std::vector<uint8_t>> data;
};

// The name a message shows for a member: the host's.
inline const std::string &shownName(const InputFile &m) {
  return m.original.empty() ? m.name : m.original;
}

// Collects the files under the paths given, in a stable order: the paths in
// the order given, each directory's entries sorted by their bytes. Symbolic
// links are skipped with a warning, said through warn as it is met, or
// followed when asked; every file and directory read is noted in inputs.
class Collector {
public:
  Collector(bool followLinks, std::function<void(const std::string &)> warn)
      : followLinks_(followLinks), warn_(std::move(warn)) {}

  std::vector<InputFile> sources;
  std::vector<std::string> errors;
  InputSet inputs;

  void addPath(const std::string &path);

private:
  bool followLinks_;
  std::function<void(const std::string &)> warn_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;

  // For a symbolic link: true with st describing its target when links are
  // followed and the target is there; otherwise it is skipped with a warning.
  bool follow(const std::string &path, struct stat &st);
  // A name of the host that can be stored: the archive's separator is the
  // backslash, so a backslash inside a name would make directories of it.
  bool nameFits(const std::string &name, const std::string &path);
  void addFile(const std::string &path, const std::string &name,
               const struct stat &st);
  void walk(const std::string &dir, const std::string &prefix,
            const struct stat &dirStat);
};

// A special member (message or batch) from a file of any name, stored as
// name; what is wrong with it is appended to errors.
void addSpecial(const std::string &path, const char *name,
                std::vector<InputFile> &out, InputSet &inputs,
                std::vector<std::string> &errors);
