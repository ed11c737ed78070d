/*
 * Gathers the members of a new archive from the host's file system and notes, by device and inode,
 * every file and directory read so that the output can be checked against them. Collector::addPath
 * takes each path given. A directory is walked depth first, its entries sorted, each one's stored
 * name built on a backslash-separated prefix. Each regular file becomes an InputFile in sources,
 * and problems go to errors. addFile, walk and addSpecial all fill InputSet, so refusal can only
 * answer fully once every path and special member has been added.
 */
#include "writer/InputTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "names/ControlEscapes.h"
#include "names/PathComponents.h"
#include "writer/OutputFile.h"

void InputSet::add(const std::string &path, const struct stat &st) {
  // The key is device and inode, so two paths to one file (a hard link or a followed symbolic
  // link) make one entry, and emplace keeps the first path added.
  entries_.emplace(std::make_pair(st.st_dev, st.st_ino),
                   Entry{path, S_ISDIR(st.st_mode)});
}

void InputSet::add(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    add(path, st);
}

std::string InputSet::refusal(const std::string &output) const {
  if (isStandardOutput(output))
    return std::string();
  struct stat st;
  // An output that namedDescriptor turns into a descriptor is compared by fstat alone, with no
  // path to climb for the directory check below.
  const int named = namedDescriptor(output);
  if (named >= 0) {
    if (fstat(named, &st) == 0) {
      const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
      if (found != entries_.end())
        return std::string("the output is the input ") +
               (found->second.directory ? "directory " : "") +
               printablePath(found->second.path);
    }
    return std::string(); // no place in a directory
  }
  // The output is compared after its links are followed, so a link pointing at an input is refused
  // as that input.
  const std::string target = followLinks(output);
  if (::stat(target.c_str(), &st) == 0) {
    const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
    if (found != entries_.end())
      return std::string("the output is the input ") +
             (found->second.directory ? "directory " : "") +
             printablePath(found->second.path);
  }
  // The directory the output goes into, and every one above it.
  const size_t cut = target.rfind('/');
  // The parent directory of the output: "out/a.exe" gives "out", "a.exe" gives "." and "/a.exe"
  // gives "/".
  const std::string parent = cut == std::string::npos ? "."
                             : cut == 0               ? "/"
                                                      : target.substr(0, cut);
  // realpath removes links and relative parts, so cutting at the last slash below climbs through
  // the real ancestors; it fails when the parent does not exist.
  char *resolved = realpath(parent.c_str(), nullptr);
  if (!resolved)
    return std::string(); // nowhere to write it: the writing will say so
  std::string dir = resolved;
  std::free(resolved);
  for (;;) {
    if (::stat(dir.c_str(), &st) == 0) {
      const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
      if (found != entries_.end() && found->second.directory)
        return "the output lies inside the input directory " +
               printablePath(found->second.path);
    }
    if (dir == "/")
      return std::string();
    const size_t up = dir.rfind('/');
    // "/home/u" becomes "/home", then "/"; the loop stops once "/" has been checked.
    dir = up == 0 ? "/" : dir.substr(0, up);
  }
}

static InputFile inputFileOf(const std::string &path, const std::string &name,
                             const struct stat &st) {
  // readOnly is set when the owner's write bit is clear; original and data stay empty because the
  // bytes are read from path.
  return {path,
          name,
          (uint64_t)st.st_size,
          st.st_mtim.tv_sec,
          (st.st_mode & S_IWUSR) == 0,
          std::string(),
          nullptr};
}

void Collector::addPath(const std::string &path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    errors.push_back("cannot read " + printablePath(path) + ": " +
                     std::strerror(errno));
    return;
  }
  if (S_ISLNK(st.st_mode) && !follow(path, st))
    return;
  if (S_ISDIR(st.st_mode)) {
    ancestors_.clear();
    // The empty prefix means the directory given adds no component, so its entries are stored
    // relative to it.
    walk(path, "", st);
  } else if (S_ISREG(st.st_mode)) {
    // The name is stored as it stands, as a name found in a directory is.
    const std::string name = baseName(path);
    if (nameFits(name, path))
      addFile(path, name, st);
  } else {
    errors.push_back("not a regular file or directory: " + printablePath(path));
  }
}

bool Collector::follow(const std::string &path, struct stat &st) {
  // stat follows the link and overwrites st with the target's details, so the caller tests the
  // target's type; a dangling link is skipped even when links are followed.
  if (::stat(path.c_str(), &st) != 0) {
    warn_("skipping symbolic link " + printablePath(path) + ": " +
          std::strerror(errno));
    return false;
  }
  if (!followLinks_) {
    warn_("skipping symbolic link " + printablePath(path) +
          " (--follow-links follows it)");
    return false;
  }
  return true;
}

bool Collector::nameFits(const std::string &name, const std::string &path) {
  if (name.find('\\') == std::string::npos)
    return true;
  errors.push_back("a name holding a backslash, the archive's directory "
                   "separator: " +
                   printablePath(path));
  return false;
}

void Collector::addFile(const std::string &path, const std::string &name,
                        const struct stat &st) {
  inputs.add(path, st);
  sources.push_back(inputFileOf(path, name, st));
}

void Collector::walk(const std::string &dir, const std::string &prefix,
                     const struct stat &dirStat) {
  // A directory already on the chain being walked was reached again through a followed link;
  // walking it would never end.
  for (const auto &a : ancestors_)
    if (a.first == dirStat.st_dev && a.second == dirStat.st_ino) {
      errors.push_back("directory loop at " + printablePath(dir));
      return;
    }
  // The directory is noted before it is opened, so even one that cannot be read may not be
  // overwritten by the output.
  inputs.add(dir, dirStat);
  DIR *d = opendir(dir.c_str());
  if (!d) {
    errors.push_back("cannot read " + printablePath(dir) + ": " +
                     std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (const dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..")
      names.push_back(n);
  }
  closedir(d);
  // Sorting by bytes makes the order independent of readdir: "B" comes before "a".
  std::sort(names.begin(), names.end());

  ancestors_.emplace_back(dirStat.st_dev, dirStat.st_ino);
  // "dir/" plus "x" gives "dir/x", not "dir//x".
  const std::string base = dir.back() == '/' ? dir : dir + "/";
  for (const std::string &n : names) {
    const std::string path = base + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      errors.push_back("cannot read " + printablePath(path) + ": " +
                       std::strerror(errno));
      continue;
    }
    if (S_ISLNK(st.st_mode) && !follow(path, st))
      continue;
    if (!nameFits(n, path))
      continue;
    if (S_ISDIR(st.st_mode))
      walk(path, prefix + n + "\\", st);
    else if (S_ISREG(st.st_mode))
      addFile(path, prefix + n, st);
    else
      errors.push_back("not a regular file or directory: " +
                       printablePath(path));
  }
  // Popped so that a sibling directory is not taken for a loop.
  ancestors_.pop_back();
}

// A special member (message or batch) from a file of any name.
void addSpecial(const std::string &path, const char *name,
                std::vector<InputFile> &out, InputSet &inputs,
                std::vector<std::string> &errors) {
  struct stat st;
  // stat follows a link, so a special member may be given as a link.
  if (::stat(path.c_str(), &st) != 0) {
    errors.push_back("cannot read " + printablePath(path) + ": " +
                     std::strerror(errno));
    return;
  }
  if (!S_ISREG(st.st_mode))
    errors.push_back("not a regular file: " + printablePath(path));
  else
    out.push_back(inputFileOf(path, name, st));
  // Noted even when refused, so the output cannot replace it either.
  inputs.add(path, st);
}
