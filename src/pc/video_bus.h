// Video memory (A000:0000 to BFFF:000F) as the CPU reaches it over the
// profile's video bus: every read and write pays the profile's access cost,
// once per bus transfer (a 32-bit access on a 16-bit bus is two). Scenes that
// write the screen directly and the video driver go through here; a linear
// address outside video memory is a machine fault.
//
// A write lands at the end of its cost, after the VGA has taken the rows the
// beam passed before it. A block transfer is split where the beam begins a
// row, so the beam meets it part written, as it met a rep movs; interrupts
// due are taken between the parts, as the CPU takes them between iterations.
#pragma once

#include <cstdint>
#include <cstring>

#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/vga.h"
#include "pc/wiring.h"

namespace pc {

struct VideoBusCosts {
  uint32_t read_ns = 0;
  uint32_t write_ns = 0;
  uint32_t width_bytes = 4;  // bytes moved per transfer: 4 on a local bus, 1 or 2 on ISA
};

class VideoBus {
 public:
  VideoBus(Memory& mem, Cpu& cpu, Vga& vga, VideoBusCosts costs)
      : mem_(mem), cpu_(cpu), vga_(vga), costs_(costs) {}

  uint8_t read8(uint32_t a) { return check(a, 1) ? (charge_read(1), mem_->raw()[a]) : 0xFF; }
  uint16_t read16(uint32_t a) {
    if (!check(a, 2)) return 0xFFFF;
    charge_read(2);
    return uint16_t(mem_->raw()[a] | mem_->raw()[a + 1] << 8);
  }
  uint32_t read32(uint32_t a) {
    if (!check(a, 4)) return 0xFFFFFFFF;
    charge_read(4);
    uint32_t v;
    std::memcpy(&v, mem_->raw() + a, 4);
    return v;
  }
  void write8(uint32_t a, uint8_t v) {
    if (check(a, 1)) arrive(1), mem_->raw()[a] = v;
  }
  void write16(uint32_t a, uint16_t v) {
    if (check(a, 2)) arrive(2), mem_->raw()[a] = uint8_t(v), mem_->raw()[a + 1] = uint8_t(v >> 8);
  }
  void write32(uint32_t a, uint32_t v) {
    if (check(a, 4)) arrive(4), std::memcpy(mem_->raw() + a, &v, 4);
  }

  // A run of host bytes written (or read) with accesses of `access` bytes each
  // (1, 2 or 4), as a rep movs of that width would: the cost is charged once.
  void write_block(uint32_t a, const uint8_t* src, uint32_t n, uint32_t access = 4);
  void read_block(uint32_t a, uint8_t* dst, uint32_t n, uint32_t access = 4);
  void fill(uint32_t a, uint8_t value, uint32_t n, uint32_t access = 4);

  const VideoBusCosts& costs() const { return costs_; }

 private:
  bool check(uint32_t a, uint32_t n) {
    if (a >= VGA_GRAPHICS_BASE && a + n <= VGA_MEMORY_END) return true;
    fault(a, n);
    return false;
  }
  void fault(uint32_t a, uint32_t n);
  uint64_t transfers(uint32_t bytes) const {
    return (bytes + costs_.width_bytes - 1) / costs_.width_bytes;
  }
  void charge_read(uint32_t bytes) { cpu_->spend_ns(costs_.read_ns * transfers(bytes)); }
  // A write's cost, then the rows the beam passed meanwhile are taken.
  void arrive(uint32_t bytes) {
    cpu_->spend_ns(costs_.write_ns * transfers(bytes));
    vga_->before_write();
  }
  uint64_t block_cost(uint32_t n, uint32_t access, uint32_t per) const;
  // Writes n bytes with accesses of `access` bytes, in parts that end where
  // the beam begins a row; put(offset, count) stores each part.
  template <class Put>
  void write_in_parts(uint32_t n, uint32_t access, Put put);

  Link<Memory> mem_;
  Link<Cpu> cpu_;
  Link<Vga> vga_;
  VideoBusCosts costs_;
};

}  // namespace pc
