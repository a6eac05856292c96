#include "pc/video_bus.h"

#include <algorithm>
#include <cstdio>

namespace pc {

void VideoBus::fault(uint32_t a, uint32_t n) {
  char msg[96];
  std::snprintf(msg, sizeof msg,
                "video bus access of %u bytes at linear %05Xh, outside video memory", n, a);
  mem_->faults().raise(msg);
}

// Partial accesses count in full: 10 bytes in 4-byte accesses are 3 accesses, and on a 2-byte bus
// 6 transfers.
uint64_t VideoBus::block_cost(uint32_t n, uint32_t access, uint32_t per) const {
  if (access == 0) access = 1;
  const uint64_t accesses = (uint64_t(n) + access - 1) / access;
  return accesses * transfers(access) * per;
}

template <class Put>
void VideoBus::write_in_parts(uint32_t n, uint32_t access, Put put) {
  if (access == 0) access = 1;
  const uint64_t per_access = transfers(access) * costs_.write_ns;
  const uint64_t accesses = (uint64_t(n) + access - 1) / access;
  uint64_t done = 0;
  while (done < accesses) {
    uint64_t part = accesses - done;
    if (per_access) {
      // The accesses that end by the time the beam begins its next row; at
      // least one, so a part that crosses it lands after the row is taken.
      const uint64_t fit = vga_->time_to_next_row() / per_access;
      part = std::min(part, std::max<uint64_t>(fit, 1));
    }
    cpu_->spend_ns(part * per_access);
    vga_->before_write();
    const uint64_t first = done * access, last = std::min<uint64_t>(n, (done + part) * access);
    put(uint32_t(first), uint32_t(last - first));
    done += part;
  }
}

void VideoBus::write_block(uint32_t a, const uint8_t* src, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  // The source may be emulated memory too, even video memory itself.
  write_in_parts(n, access, [&](uint32_t at, uint32_t count) {
    string_move(mem_->raw() + a + at, src + at, count, access);
  });
}

void VideoBus::read_block(uint32_t a, uint8_t* dst, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  string_move(dst, mem_->raw() + a, n, access);
  cpu_->spend_ns(block_cost(n, access, costs_.read_ns));
}

void VideoBus::fill(uint32_t a, uint8_t value, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  write_in_parts(n, access, [&](uint32_t at, uint32_t count) {
    std::memset(mem_->raw() + a + at, value, count);
  });
}

}  // namespace pc
