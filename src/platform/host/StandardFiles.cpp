/*
 * Fills any of descriptors 0 to 2 that is closed with /dev/null at start-up, and records which
 * ones were closed so that standardFileWasClosed can answer later.
 */
#include "platform/host/StandardFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

static bool closedAtStart[3];

void openClosedStandardFiles(ClosedOutputs outputs) {
  for (int fd = 0; fd <= 2; fd++) {
    // Only EBADF counts as closed; any other outcome leaves the descriptor as it is.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    closedAtStart[fd] = true;
    const bool forWriting = fd != 0 && outputs == ClosedOutputs::discarded;
    // The lower descriptors are open by now, so the lowest free one is fd.
    const int opened = open("/dev/null", forWriting ? O_WRONLY : O_RDONLY);
    if (opened != fd) {
      static const char text[] = "cannot open /dev/null\n";
      if (write(2, text, sizeof text - 1) < 0) {
      }
      _exit(1);
    }
  }
}

bool standardFileWasClosed(int fd) {
  return fd >= 0 && fd <= 2 && closedAtStart[fd];
}
