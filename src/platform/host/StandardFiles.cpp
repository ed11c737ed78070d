#include "platform/host/StandardFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void openClosedStandardFiles() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lower descriptors are open by now, so the lowest free one is fd.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      static const char text[] = "cannot open /dev/null\n";
      if (write(2, text, sizeof text - 1) < 0) {
      }
      _exit(1);
    }
  }
}
