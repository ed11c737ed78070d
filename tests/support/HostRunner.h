// Runs real programs of the build in scratch directories: the host extractor
// with keys on its standard input, and the tool.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "PayloadBuilder.h"

struct ProgramResult {
  int exitCode = -1;
  std::string out; // standard output, byte for byte
  std::string err;
};

// In a child process: enters dir and runs argv[0]; never returns.
[[noreturn]] inline void execIn(const std::string &dir,
                                const std::vector<std::string> &argv) {
  if (chdir(dir.c_str()) != 0)
    _exit(127);
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Runs argv[0] in dir with input on standard input (a file, not a terminal).
inline ProgramResult runProgram(const std::vector<std::string> &argv,
                                const std::string &dir,
                                const std::string &input = "") {
  char inName[] = "/tmp/sfx-inXXXXXX", outName[] = "/tmp/sfx-outXXXXXX",
       errName[] = "/tmp/sfx-errXXXXXX";
  const int in = mkstemp(inName), out = mkstemp(outName),
            err = mkstemp(errName);
  if (write(in, input.data(), input.size()) != (ssize_t)input.size())
    std::abort();
  lseek(in, 0, SEEK_SET);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execIn(dir, argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const char *name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = slurp(outName);
  r.err = slurp(errName);
  for (int fd : {in, out, err})
    close(fd);
  for (const char *name : {inName, outName, errName})
    unlink(name);
  return r;
}

// A local date and time as the host counts it.
inline time_t localTime(int year, int month, int day, int hour, int minute,
                        int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

// A fresh scratch directory, removed with its contents at the end.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char name[] = "/tmp/sfx-testXXXXXX";
    path = mkdtemp(name);
  }
  ~ScratchDir() {
    const std::string cmd =
        "chmod -R u+w '" + path + "' && rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
      std::fprintf(stderr, "cannot remove %s\n", path.c_str());
  }
  std::string operator/(const std::string &name) const {
    return path + "/" + name;
  }
};

inline void writeBytes(const std::string &path, const Bytes &data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(data.data()),
          (std::streamsize)data.size());
}

inline bool readBytes(const std::string &path, Bytes &data) {
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return false;
  data.assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

// A file's bytes as text, or "<missing>".
inline std::string contentOf(const std::string &path) {
  Bytes b;
  if (!readBytes(path, b))
    return "<missing>";
  return std::string(b.begin(), b.end());
}

// The names in dir, without "." and "..".
inline std::set<std::string> entriesOf(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

inline bool pathExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Joins the host stub and payload into dir/name with the real tool; damaged
// payloads too, on purpose (--force).
inline std::string wrapHostArchive(const ScratchDir &dir, const Bytes &payload,
                                   const std::string &name = "TEST.EXE",
                                   const std::string &stub = SFX_STUB_PATH) {
  writeBytes(dir / "payload.raw", payload);
  const ProgramResult r =
      runProgram({SFX_TOOL_PATH, "wrap", dir / "payload.raw", "-o", dir / name,
                  "--stub", stub, "--force"},
                 dir.path);
  if (r.exitCode != 0)
    std::fprintf(stderr, "wrap failed: %s\n", r.err.c_str());
  unlink((dir / "payload.raw").c_str());
  return dir / name;
}

// A scratch directory holding the host archive of a payload, and inside it
// the directory the programs run in, so that anything written outside shows
// next to it.
struct Workspace {
  ScratchDir dir;
  std::string work = dir / "work";
  std::string exe;
  explicit Workspace(const Bytes &payload) {
    mkdir(work.c_str(), 0777);
    exe = wrapHostArchive(dir, payload);
  }
  std::string at(const std::string &name) const { return work + "/" + name; }
  // The archive itself run in work.
  ProgramResult run(std::vector<std::string> args,
                    const std::string &keys = "") const {
    args.insert(args.begin(), exe);
    return runProgram(args, work, keys);
  }
};
