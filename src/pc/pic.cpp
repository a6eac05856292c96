#include "pc/pic.h"

namespace pc {

void Pic::raise(int irq) {
  irr_ |= uint8_t(1u << irq);  // taken at the next instruction boundary (after the events)
}

int Pic::pending() const {
  const uint8_t requests = irr_ & ~imr_;
  for (int irq = 0; irq < 8; ++irq) {
    if (isr_ & (1u << irq)) return -1;  // this level and every lower one wait for its EOI
    if (requests & (1u << irq)) return irq;
  }
  return -1;
}

uint8_t Pic::acknowledge(int irq) {
  irr_ &= uint8_t(~(1u << irq));
  isr_ |= uint8_t(1u << irq);
  return uint8_t(0x08 + irq);
}

uint8_t Pic::in8(uint16_t port) {
  if (port == 0x21) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::out8(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    if (icw_step_ > 0) {  // ICW2..ICW4 of an initialisation: vectors stay at 08h
      if (++icw_step_ > 3) icw_step_ = 0;
      return;
    }
    imr_ = value;
    cpu_->deliver_pending();
    return;
  }
  if (value & 0x10) {  // ICW1
    icw_step_ = 1;
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    read_isr_ = false;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = value & 0x01;
    return;
  }
  // OCW2
  const uint8_t command = value & 0xE0;
  if (command == 0x20) {  // non-specific EOI: the highest level in service
    for (int irq = 0; irq < 8; ++irq)
      if (isr_ & (1u << irq)) {
        isr_ &= uint8_t(~(1u << irq));
        break;
      }
  } else if (command == 0x60) {  // specific EOI
    isr_ &= uint8_t(~(1u << (value & 7)));
  }
  cpu_->deliver_pending();
}

}  // namespace pc
