// The register file seen by interrupt services and far routines.
#pragma once

#include <cstdint>

namespace pc {

// Passed by reference to native routines, so a service reads its arguments here and leaves its
// results in the same words. The byte halves are computed from the words, not stored, so ah and ax
// cannot disagree.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0;  // only the result flags below; IF lives in the CPU

  // The bit positions are those of the x86 FLAGS register.
  static constexpr uint16_t CARRY = 0x0001;
  static constexpr uint16_t ZERO = 0x0040;

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  // The other half is kept: with ax = 1234h, set_ah(0x56) gives 5634h.
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | v << 8); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | v << 8); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | v << 8); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }

  bool carry() const { return flags & CARRY; }
  bool zero() const { return flags & ZERO; }
  // Changes its own bit alone, so a service can report carry and zero independently.
  void set_carry(bool on) { flags = on ? (flags | CARRY) : (flags & ~CARRY); }
  void set_zero(bool on) { flags = on ? (flags | ZERO) : (flags & ~ZERO); }
};

}  // namespace pc
