// Reaching a place below the output directory one component at a time, each
// directory opened from the one before without following a symbolic link, so
// that nothing an archive names can lead out of it, whatever the directory
// holds or comes to hold while the run goes on.
#pragma once

#include "platform/host/FixedText.h"

// A descriptor that closes itself. AT_FDCWD stands for the current directory
// and is never closed.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  // Closes the one held and holds fd.
  void reset(int fd = -1);
  // Takes over what other holds; other holds none.
  void take(Descriptor &other) {
    const int fd = other.fd_;
    other.fd_ = -1;
    reset(fd);
  }

private:
  int fd_ = -1;
};

enum class WalkEnd {
  reached, // dir holds name (which need not exist)
  missing, // a directory along the way does not exist
  refused, // a directory along the way is a symbolic link, not a directory,
           // or cannot be opened
};

struct PathWalk {
  WalkEnd end = WalkEnd::missing;
  Descriptor dir; // the directory that holds name, once reached
  PathText name;  // the last component; empty when the path ends with a
                  // separator
  FixedText<PATH_MAX + 128> problem; // why not reached, naming the component
};

// Walks to the last component of below, under base: the current directory
// when base is empty, otherwise the directory base names, opened as the user
// gave it (its links followed). below's components are separated by '/'; a
// run of them counts as one. Every component but the last must be a real
// directory: "." and ".." are refused too. shown is base and below as they
// are to be named in problem, byte for byte as long.
void walkBelow(const char *base, const char *below, const char *shown,
               PathWalk &walk);
