#include "pc/video_bus.h"

#include <cstdio>

namespace pc {

void VideoBus::fault(uint32_t a, uint32_t n) {
  char msg[96];
  std::snprintf(msg, sizeof msg, "video bus access of %u bytes at linear %05Xh, outside video memory",
                n, a);
  mem_.faults().raise(msg);
}

uint64_t VideoBus::block_cost(uint32_t n, uint32_t access, uint32_t per) const {
  if (access == 0) access = 1;
  const uint64_t accesses = (uint64_t(n) + access - 1) / access;
  return accesses * transfers(access) * per;
}

void VideoBus::write_block(uint32_t a, const uint8_t* src, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  std::memcpy(mem_.raw() + a, src, n);
  cpu_.spend_ns(block_cost(n, access, costs_.write_ns));
}

void VideoBus::read_block(uint32_t a, uint8_t* dst, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  std::memcpy(dst, mem_.raw() + a, n);
  cpu_.spend_ns(block_cost(n, access, costs_.read_ns));
}

void VideoBus::fill(uint32_t a, uint8_t value, uint32_t n, uint32_t access) {
  if (n == 0 || !check(a, n)) return;
  std::memset(mem_.raw() + a, value, n);
  cpu_.spend_ns(block_cost(n, access, costs_.write_ns));
}

}  // namespace pc
