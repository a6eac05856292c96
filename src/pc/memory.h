// The 1 MiB real-mode address space.
//
// Map: IVT 0000:0000, BIOS data area 0040:0000, DOS and the program's image
// below the far heap, the far heap up to the top of conventional memory,
// VGA graphics window A000:0000, text buffer B800:0000, video BIOS C000,
// EMS page frame D000:0000, system BIOS F000.
//
// Every access from program code goes through a bounds-checked view: a view
// that would run past the top of memory is a machine fault and comes back
// empty; single reads then give FFh (an open bus) and writes are dropped.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "pc/far_ptr.h"
#include "pc/faults.h"
#include "pc/wiring.h"

namespace pc {

// Host bytes for the PC's memories. Cleared, they come zeroed from calloc:
// the host maps their pages only when touched, so a machine with megabytes
// it never uses is cheap to build. Not cleared, they are left unset, for a
// machine that takes another's state before anything reads them. Assigning
// copies the bytes of a store of the same size.
class HostBytes {
 public:
  HostBytes(size_t n, bool cleared);
  HostBytes(const HostBytes&) = delete;
  HostBytes& operator=(const HostBytes& other);
  uint8_t* get() const { return bytes_.get(); }
  uint8_t& operator[](size_t i) const { return bytes_[i]; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  size_t size_;
};

// A copy within emulated memory as a forward string move (rep movs with the
// direction flag clear) makes it, `unit` bytes at a time: defined for every
// overlap, and with the destination above an overlapping source the bytes
// repeat as they do on the real machine.
void string_move(uint8_t* destination, const uint8_t* source, uint32_t count, uint32_t unit = 1);

class Memory {
 public:
  // cleared false: the bytes start unset (HostBytes).
  explicit Memory(Faults& faults, bool cleared = true);

  // n bytes at p, or an empty span (and a fault naming the address) when they
  // do not all lie below 1 MiB. n == 0 is always an empty, valid view.
  std::span<uint8_t> span(FarPtr p, uint32_t n) { return span_linear(p.linear(), n); }
  std::span<uint8_t> span_linear(uint32_t linear, uint32_t n) {
    if (uint64_t(linear) + n > MEMORY_SIZE) return out_of_range(linear, n);
    return {bytes_.get() + linear, n};
  }

  uint8_t read8(FarPtr p) const { return read8_linear(p.linear()); }
  uint16_t read16(FarPtr p) const { return read16_linear(p.linear()); }
  uint32_t read32(FarPtr p) const { return read32_linear(p.linear()); }
  void write8(FarPtr p, uint8_t v) { write8_linear(p.linear(), v); }
  void write16(FarPtr p, uint16_t v) { write16_linear(p.linear(), v); }
  void write32(FarPtr p, uint32_t v) { write32_linear(p.linear(), v); }
  FarPtr read_far(FarPtr p) const { return FarPtr::from_dword(read32(p)); }
  void write_far(FarPtr p, FarPtr v) { write32(p, v.as_dword()); }

  uint8_t read8_linear(uint32_t a) const {
    if (a >= MEMORY_SIZE) return out_of_range(a, 1), 0xFF;
    return bytes_[a];
  }
  uint16_t read16_linear(uint32_t a) const {
    if (a + 2 > MEMORY_SIZE) return out_of_range(a, 2), 0xFFFF;
    return uint16_t(bytes_[a] | bytes_[a + 1] << 8);
  }
  uint32_t read32_linear(uint32_t a) const {
    if (a + 4 > MEMORY_SIZE) return out_of_range(a, 4), 0xFFFFFFFF;
    uint32_t v;
    std::memcpy(&v, bytes_.get() + a, 4);  // x86 is little-endian, as is the reference host
    return v;
  }
  void write8_linear(uint32_t a, uint8_t v) {
    if (a >= MEMORY_SIZE) return (void)out_of_range(a, 1);
    bytes_[a] = v;
  }
  void write16_linear(uint32_t a, uint16_t v) {
    if (a + 2 > MEMORY_SIZE) return (void)out_of_range(a, 2);
    bytes_[a] = uint8_t(v);
    bytes_[a + 1] = uint8_t(v >> 8);
  }
  void write32_linear(uint32_t a, uint32_t v) {
    if (a + 4 > MEMORY_SIZE) return (void)out_of_range(a, 4);
    std::memcpy(bytes_.get() + a, &v, 4);
  }

  // A record of the program laid out in emulated memory (a packed, trivially
  // copyable struct whose fields have the widths of the real-mode layout), so
  // that a far pointer to it means what it means on the real machine. Null,
  // with a fault, when it would run past 1 MiB.
  template <class T>
  T* object(FarPtr p) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    auto view = span(p, sizeof(T));
    return view.empty() ? nullptr : reinterpret_cast<T*>(view.data());
  }

  // Copies host bytes in and out, bounds-checked as one view.
  bool store(FarPtr p, std::span<const uint8_t> data);
  bool load(FarPtr p, std::span<uint8_t> out);
  // A NUL-terminated string at p, at most max_len bytes long (longer: fault, empty).
  std::string read_cstring(FarPtr p, uint32_t max_len = 256);
  bool write_cstring(FarPtr p, std::string_view s);

  // The whole array, for devices that own a region of it (VGA, EMS frame).
  uint8_t* raw() { return bytes_.get(); }
  Faults& faults() { return *faults_; }

 private:
  std::span<uint8_t> out_of_range(uint32_t linear, uint32_t n) const;

  HostBytes bytes_;
  Link<Faults> faults_;
};

}  // namespace pc
