#include "tool/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/host/StandardFiles.h"
#include "tool/Command.h"

static int standardOutputError = 0;

void flushStandardOutput() {
  if (std::fflush(stdout) != 0 && standardOutputError == 0)
    standardOutputError = errno != 0 ? errno : EIO;
}

std::string closeStandardOutput() {
  flushStandardOutput();
  const bool failed = std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && standardOutputError == 0)
    standardOutputError = errno != 0 ? errno : EIO;
  // A write the buffer took in, whose failure came later, left no errno.
  if (failed && standardOutputError == 0)
    standardOutputError = EIO;
  return standardOutputError ? std::strerror(standardOutputError) : "";
}

// Standard output, closed at start-up, stands in as /dev/null for reading.
void needStandardOutput() {
  if (standardFileWasClosed(1))
    throw std::runtime_error("cannot write standard output: " +
                             std::string(std::strerror(EBADF)));
}
