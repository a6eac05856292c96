// A DOS path name as the C: drive reads it ("C:\DIR\FILE.EXT", "dir/file",
// either separator, any case) taken apart into the components it names below
// the drive's root, with "." and ".." applied. Refused: another drive, ".."
// above the root, characters DOS does not allow in a name, the root itself and
// device names (CON, NUL, AUX, PRN, COMn, LPTn, CLOCK$) as the last component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_error.h"

namespace pc {

struct DosPathComponents {
  uint16_t error = 0;  // 0, DOS_PATH_NOT_FOUND or DOS_ACCESS_DENIED
  std::vector<std::string> names;
};

[[nodiscard]] DosPathComponents split_dos_path(std::string_view dos_path);

}  // namespace pc
