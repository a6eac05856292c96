// The C: drive: one host directory. DOS paths ("C:\DIR\FILE.EXT", "dir/file",
// any case) map to host paths inside it, matching each component without
// regard to case. No path can leave the directory: ".." above the root, a
// drive other than C:, device names (CON, NUL, AUX, PRN, COMn, LPTn, CLOCK$)
// and components that lead outside through a link are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pc {

// DOS error codes, as int 21h returns them in AX with CF set.
enum DosError : uint16_t {
  DOS_INVALID_FUNCTION = 1,
  DOS_FILE_NOT_FOUND = 2,
  DOS_PATH_NOT_FOUND = 3,
  DOS_TOO_MANY_OPEN_FILES = 4,
  DOS_ACCESS_DENIED = 5,
  DOS_INVALID_HANDLE = 6,
  DOS_INVALID_ACCESS = 12,
  DOS_INVALID_DRIVE = 15,
};

struct ResolvedPath {
  uint16_t error = 0;              // 0: resolved
  std::filesystem::path host;      // the existing entry, or where a new one would go
  bool exists = false;
};

class CDrive {
 public:
  explicit CDrive(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  ResolvedPath resolve(std::string_view dos_path) const;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace pc
