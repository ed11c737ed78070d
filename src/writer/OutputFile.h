// The tool's outputs: written in one piece, with the modes they are made
// with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "reader/FileRead.h"

void writeAll(int fd, const uint8_t *bytes, size_t count,
              const std::string &name);
// A file for the tool's own use that has no name: in TMPDIR, else /tmp.
int unnamedTemporaryFile();
// The modes an output is created with, before the umask takes its part, as
// a compiler or cp creates theirs: a program (an archive), anything else.
const mode_t kProgramMode = 0777;
const mode_t kDataMode = 0666;

// The mode for an output made from one input alone (a payload taken out of
// an archive, an archive wrapped around a payload): mode without the group's
// and others' reading and writing that input withholds from them; a program
// keeps the execute bits of those it may still be read by.
mode_t modeFromInput(mode_t mode, mode_t input);
// The permission bits of the file at path; throws std::runtime_error.
mode_t modeOf(const std::string &path);

// The output of a command, named as the user gave it; every message names it
// so. "-" is standard output. A path that names an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) writes to that
// descriptor as "-" writes to standard output. An existing output that is not
// a regular file (a device, a fifo) is written in place; a symbolic link has
// its target replaced and stays a link. A regular file, or a new one, is
// written to a temporary name beside it, created with mode less the umask,
// and renamed when complete, so a failed run leaves nothing half written; the
// temporary file is removed if the object goes away uncommitted. Only that
// temporary file can be written out of order (seek, writeAt); it ends at the
// position written last. Throws std::runtime_error.
class AtomicFile : public ByteSink {
public:
  AtomicFile(const std::string &path, mode_t mode);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  void write(const uint8_t *bytes, size_t count) override;
  void write(const Bytes &bytes) { write(bytes.data(), bytes.size()); }
  bool canSeek() const { return !temp_.empty(); }
  uint64_t position() const { return position_; }
  void seek(uint64_t position);
  void writeAt(uint64_t position, const Bytes &bytes);
  // Whether the bytes go where standard output goes, by any name.
  bool onStandardOutput() const { return onStandardOutput_; }
  // Closes the file, its close checked, and puts a temporary one in place.
  void commit();

private:
  std::string name_;   // as given, for messages
  std::string target_; // renamed over at commit; empty when written in place
  std::string temp_;
  int fd_ = -1;
  bool ownsFd_ = true; // false for standard output itself
  bool onStandardOutput_ = false;
  uint64_t position_ = 0, end_ = 0;
};

// "-", the name that stands for standard output.
bool isStandardOutput(const std::string &path);

// The file a name leads to through its symbolic links, whether that exists
// or not. Throws std::runtime_error for a loop of links.
std::string followLinks(const std::string &name);
// The descriptor a path stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N or /proc/self/fd/N, as given or reached through links; -1 for
// any other path.
int namedDescriptor(const std::string &name);
