// The C: drive: one host directory. DOS paths ("C:\DIR\FILE.EXT", "dir/file",
// any case) map to host paths inside it, matching each component without
// regard to case. No path can leave the directory: ".." above the root, a
// drive other than C:, device names (CON, NUL, AUX, PRN, COMn, LPTn, CLOCK$)
// and components that lead outside through a link are refused.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "pc/dos_error.h"
#include "pc/folder_index.h"

namespace pc {

struct ResolvedPath {
  uint16_t error = 0;          // 0: resolved
  std::filesystem::path host;  // the existing entry, or where a new one would go
  bool exists = false;
  bool directory = false;  // an existing folder (a link's target)
};

class CDrive {
 public:
  explicit CDrive(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] ResolvedPath resolve(std::string_view dos_path) const;
  // An existing file that is no folder, named as the host spells every
  // component, reached through no link and only through folders the drive
  // may list, opened with `flags` in one host call and its status in `st`:
  // the file resolve() finds. -1 for any other name or failure; resolve()
  // then finds what it names and why it fails.
  [[nodiscard]] int open_existing(std::string_view dos_path, int flags, struct stat& st) const;

 private:
  std::filesystem::path root_;  // canonical
  // The folders' names are a cache of the host's, not part of the drive's state.
  mutable FolderIndex folders_;
};

}  // namespace pc
