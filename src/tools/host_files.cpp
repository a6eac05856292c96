/*
 * Writes a whole buffer to a descriptor across short or interrupted writes, and follows symbolic
 * links one by one to the path they finally name.
 */
#include "tools/host_files.h"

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

std::filesystem::path through_links(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // A link to a file not made yet names where the file goes.
  fs::path at = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: /a/b holding c/d leads to /a/c/d.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  const fs::path real = fs::weakly_canonical(at, ec);
  return ec ? path : real;
}

}  // namespace tools
