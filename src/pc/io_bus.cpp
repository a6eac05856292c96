/*
 * Routes port accesses to the devices that claimed them and charges their time. owner_ gives each
 * port an index into devices_, whose entry 0 is null for unclaimed ports. Both string calls share
 * one loop, which offers the device the rest of the string.
 */
#include "pc/io_bus.h"

namespace pc {

IoBus::IoBus(Cpu& cpu, uint32_t access_ns) : cpu_(cpu), access_ns_(access_ns) {
  devices_ = {nullptr};  // index 0: unclaimed
}

void IoBus::claim(uint16_t first, uint16_t last, IoDevice& device) {
  size_t index = 0;
  for (size_t i = 1; i < devices_->size(); ++i)
    if ((*devices_)[i] == &device) index = i;
  if (!index) {
    devices_->push_back(&device);
    index = devices_->size() - 1;
  }
  // The counter is wider than a port, since 16 bits would wrap at FFFFh and never pass last.
  for (uint32_t p = first; p <= last; ++p) (*owner_)[p] = uint8_t(index);
}

template <typename Byte, typename Take, typename One>
void IoBus::string_access(uint16_t port, std::span<Byte> bytes, Take take, One one) {
  while (!bytes.empty()) {
    IoDevice* device = (*devices_)[(*owner_)[port]];
    const size_t taken = device ? take(*device, bytes) : 0;
    if (taken) {
      // All of them end before the next event: one advance is theirs.
      cpu_->spend_ns(taken * access_ns_);
      accesses_ += taken;
    } else {
      // out8() and in8() charge and count this access themselves.
      one(bytes[0]);
    }
    bytes = bytes.subspan(taken ? taken : 1);
  }
}

void IoBus::out8_string(uint16_t port, std::span<const uint8_t> bytes) {
  string_access(
      port, bytes,
      [&](IoDevice& d, std::span<const uint8_t> rest) {
        return d.out8_string(port, rest, access_ns_);
      },
      [&](uint8_t v) { out8(port, v); });
}

void IoBus::in8_string(uint16_t port, std::span<uint8_t> bytes) {
  string_access(
      port, bytes,
      [&](IoDevice& d, std::span<uint8_t> rest) { return d.in8_string(port, rest, access_ns_); },
      [&](uint8_t& v) { v = in8(port); });
}

}  // namespace pc
