// Host files as kvvol and kvbuild write them.
//
// One rule for links in both: an output or archive named through a
// symbolic link is written where the link points, and the link stays.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tools {

// False with errno set when a write fails (a full disk, a closed pipe).
bool write_all(int fd, const void* data, size_t size);

// Where a path named through links lies (the path itself when it names
// nothing that exists yet).
std::filesystem::path through_links(const std::filesystem::path& path);

}  // namespace tools
