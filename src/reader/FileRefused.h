// A file the tool was given that it cannot take, and why.
#pragma once

#include <stdexcept>
#include <string>

// What is wrong with a file the tool was given to read, when it is the
// file's fault rather than the reading's: the tool's exit status tells them
// apart.
enum class FileFault {
  cannotOpen, // missing, not readable, or not a regular file
  notArchive, // holds no archive or payload the tool can find
  damaged,    // holds one, damaged or cut short
};

class FileRefused : public std::runtime_error {
public:
  FileRefused(FileFault fault, const std::string &what)
      : std::runtime_error(what), fault_(fault) {}
  FileFault fault() const { return fault_; }

private:
  FileFault fault_;
};
