// Passing a status code on. The program's calls return 16-bit codes, each
// family with its own value for success (STREAM_OK 4096, GFX_OK 8192, ...):
//
//   KV_TRY(STREAM_OK, buffer.read(gif, 0, count));
//
// returns the call's code from the enclosing function unless it is the
// success value given. A result ignored on purpose is written
// `std::ignore = call(...);` with the reason beside it; every other result
// of a [[nodiscard]] function is looked at (the build makes a dropped one an error).
#pragma once

#include <cstdint>

#define KV_TRY(success, call)                                                           \
  do {                                                                                  \
    if (const uint16_t kv_status_ = (call); kv_status_ != (success)) return kv_status_; \
  } while (0)
