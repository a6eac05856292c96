// Animation data files: a 13-byte header and one block of bytes packed as a
// GIF LZW data stream.
//
//   0  "AIM"      3  version (100)      5  unpacked size (32 bits)
//   9  packed size: the sub-blocks and their 0 terminator, not the code-size
//      byte that follows the header at offset 13
//
// unpack_at decodes the payload into a memory block in one piece up to 32768
// bytes, else in two (32768, then the rest); aim_write packs the same way.
// Payloads above 65536 bytes are refused (STREAM_BAD_ARGUMENT) before
// anything is read or written, as is a destination too small for the
// payload.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/memory_block.h"
#include "storage/stream.h"

namespace image {

enum AimStatus : uint16_t {
  AIM_OK = 1794,
  AIM_BAD_SIGNATURE = 1795,
  AIM_BAD_VERSION = 1796,
  AIM_OPEN_FAILED = 1797,
};

enum AimKind : uint16_t {
  AIM_KIND_WRITER = 1792,
  AIM_KIND_READER = 1793,
};

inline constexpr uint16_t AIM_VERSION = 100;
inline constexpr uint32_t AIM_PAYLOAD_MAX = 65536;
inline constexpr uint32_t AIM_PIECE = 32768;  // bytes per decode or encode call

#pragma pack(push, 1)
struct AimHeader {
  char signature[3];
  uint16_t version;
  uint32_t unpacked_size;
  uint32_t packed_size;
};
#pragma pack(pop)
static_assert(sizeof(AimHeader) == 13);

class AimFile : public storage::Stream {
 public:
  // AIM_OK, or the status of the failure; aim_status holds the same.
  [[nodiscard]] uint16_t unpack(storage::MemoryBlock& destination);
  [[nodiscard]] uint16_t unpack_at(storage::MemoryBlock& destination, uint32_t offset);

  uint16_t aim_status = 0;  // an AimStatus, or a StreamStatus passed through
  uint16_t aim_kind = 0;
  AimHeader header{};
};

// The object (a new one when `aim` is null; null only if none could be
// made), also when the open failed: check aim_status.
[[nodiscard]] AimFile* aim_open(AimFile* aim, std::string_view name);
void aim_close(AimFile* aim, uint16_t flags);
void aim_create(AimFile& aim, std::string_view name);
void aim_write(AimFile& aim, storage::MemoryBlock& source, uint32_t size);

}  // namespace image
