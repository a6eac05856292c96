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
  for (uint32_t p = first; p <= last; ++p) (*owner_)[p] = uint8_t(index);
}

}  // namespace pc
