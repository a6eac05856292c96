// The I/O port space. Devices claim ports; every in/out costs one port
// access of the profile (a 16-bit access to an 8-bit port is two). A port that
// no device claims reads FFh and ignores writes, like an empty ISA bus (the
// speed probe's port 220h, where no sound card answers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/cpu.h"
#include "pc/wiring.h"

namespace pc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  // The start of a string of accesses to one port (rep outsb / insb), one
  // every step_ns from now, that the device takes at once: only accesses
  // that end before the clock's next event and whose times it has no use
  // for. Returns how many; with 0 the bus makes the next one alone.
  virtual size_t out8_string(uint16_t, std::span<const uint8_t>, uint64_t) { return 0; }
  virtual size_t in8_string(uint16_t, std::span<uint8_t>, uint64_t) { return 0; }
};

class IoBus {
 public:
  IoBus(Cpu& cpu, uint32_t access_ns);

  void claim(uint16_t first, uint16_t last, IoDevice& device);

  uint8_t in8(uint16_t port) {
    cpu_->spend_ns(access_ns_);
    ++accesses_;
    return (*owner_)[port] ? (*devices_)[(*owner_)[port]]->in8(port) : 0xFF;
  }
  void out8(uint16_t port, uint8_t value) {
    cpu_->spend_ns(access_ns_);
    ++accesses_;
    if ((*owner_)[port]) (*devices_)[(*owner_)[port]]->out8(port, value);
  }
  // rep outsb / rep insb: one access a byte, exactly as that many out8 / in8.
  void out8_string(uint16_t port, std::span<const uint8_t> bytes);
  void in8_string(uint16_t port, std::span<uint8_t> bytes);
  // A word access goes out as the low byte to port, then the high byte to port + 1.
  uint16_t in16(uint16_t port) { return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8); }
  void out16(uint16_t port, uint16_t value) {
    out8(port, uint8_t(value));
    out8(uint16_t(port + 1), uint8_t(value >> 8));
  }

  uint64_t accesses() const { return accesses_; }

 private:
  // The accesses of a string the device takes at once, then one alone, in turn.
  template <typename Byte, typename Take, typename One>
  void string_access(uint16_t port, std::span<Byte> bytes, Take take, One one);

  Link<Cpu> cpu_;
  uint32_t access_ns_;
  uint64_t accesses_ = 0;
  // The claims, made as the machine is built.
  Wired<std::array<uint8_t, 65536>> owner_;  // 0: unclaimed, else an index into devices_
  Wired<std::vector<IoDevice*>> devices_;
};

}  // namespace pc
