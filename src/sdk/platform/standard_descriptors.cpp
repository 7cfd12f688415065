#include "sdk/platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sdk::platform {

namespace {

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Puts /dev/null at `fd`; the lower descriptors are open, so open() returns
// `fd` itself unless something went wrong.
void OpenDevNullAt(int fd) {
  int got = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (got < 0 || got == fd) return;
  ::dup2(got, fd);
  ::close(got);
}

}  // namespace

ClosedStandardDescriptors OpenClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!IsClosed(fd)) continue;
    *flags[fd] = true;
    OpenDevNullAt(fd);
  }
  return closed;
}

}  // namespace sdk::platform
