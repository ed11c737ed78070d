// Reading the files the tool is given: whole files, or a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "reader/FileRefused.h"

using Bytes = std::vector<uint8_t>;

// Opens a regular file for reading and fills st; throws FileRefused
// (cannotOpen) for anything else.
int openRegularFile(const std::string &path, struct stat &st);
Bytes readWholeFile(const std::string &path);
// One read of up to max bytes, 0 at the end; name says what failed.
size_t readSome(int fd, uint8_t *to, size_t max, const std::string &name);

// Where bytes read from one file go on to, a piece at a time (an output of
// the writer's). Throws std::runtime_error when they cannot be kept.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(const uint8_t *bytes, size_t count) = 0;
};
