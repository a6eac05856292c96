/*
 * Repeats write until the whole buffer is out, so a short write or an interrupting signal does not
 * lose bytes.
 */
#include "tools/host_write.h"

#include <unistd.h>

#include <cerrno>

namespace tools {

bool write_all(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    size -= size_t(put);
  }
  return true;
}

}  // namespace tools
