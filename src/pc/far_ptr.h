// Real-mode far pointers: 16-bit segment and offset, linear = seg * 16 + off.
#pragma once

#include <compare>
#include <cstdint>

namespace pc {

inline constexpr uint32_t MEMORY_SIZE = 1u << 20;  // 1 MiB of real-mode address space

struct FarPtr {
  uint16_t off = 0;  // offset first, as the far pointers of the program lay it out
  uint16_t seg = 0;

  static constexpr FarPtr from_linear(uint32_t linear) {
    return {static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)};
  }
  // The 20-bit linear address (21 bits for pointers past FFFF:000F, which fault on use).
  constexpr uint32_t linear() const { return uint32_t(seg) * 16 + off; }
  // Offset part 0..15: can be advanced by 65520 bytes without the offset wrapping.
  constexpr FarPtr normalised() const { return from_linear(linear()); }
  // The normalised pointer to linear() + n.
  constexpr FarPtr plus(uint32_t n) const { return from_linear(linear() + n); }
  constexpr bool is_null() const { return off == 0 && seg == 0; }
  constexpr uint32_t as_dword() const { return uint32_t(seg) << 16 | off; }
  static constexpr FarPtr from_dword(uint32_t v) {
    return {static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)};
  }

  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace pc
