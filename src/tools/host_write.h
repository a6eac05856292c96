// Writing to a host file descriptor until every byte is out.
#pragma once

#include <cstddef>

namespace tools {

// False with errno set when a write fails (a full disk, a closed pipe).
bool write_all(int fd, const void* data, size_t size);

}  // namespace tools
