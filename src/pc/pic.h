// 8259A master interrupt controller.
//
//   20h write  OCW2: 20h non-specific EOI (clears the highest in-service bit);
//              60h+n specific EOI; OCW3 0Ah/0Bh select IRR/ISR for reading;
//              10h..1Fh starts an ICW sequence (ICW2..ICW4 on 21h, accepted).
//   20h read   IRR or ISR, as OCW3 selected (IRR after reset).
//   21h r/w    IMR: bit n set masks IRQ n.
//
// An IRQ line raised (edge) sets its IRR bit; the CPU is offered the highest
// priority (lowest number) unmasked request that is above every in-service
// level. Raising a line whose request is still pending is lost, as on the chip.
//
// Inaccuracies: one controller, no cascade, no rotation or special mask modes.
// Vectors are fixed at 08h + n, as the BIOS programs them.
#pragma once

#include <cstdint>

#include "pc/io_bus.h"
#include "pc/wiring.h"

namespace pc {

class Pic : public IoDevice {
 public:
  explicit Pic(Cpu& cpu) : cpu_(cpu) {}

  void raise(int irq);
  // The IRQ the CPU would take now (ignoring IF), or -1.
  int pending() const;
  // The CPU takes it: request cleared, in service set; returns its vector.
  uint8_t acknowledge(int irq);

  uint8_t imr() const { return imr_; }
  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

 private:
  Link<Cpu> cpu_;
  uint8_t imr_ = 0, irr_ = 0, isr_ = 0;
  bool read_isr_ = false;
  int icw_step_ = 0;
};

}  // namespace pc
