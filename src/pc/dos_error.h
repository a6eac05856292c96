// DOS error codes, as int 21h returns them in AX with CF set.
#pragma once

#include <cstdint>

namespace pc {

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

}  // namespace pc
