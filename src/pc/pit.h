// 8254 programmable interval timer, channel 0 (IRQ0).
//
//   43h write  control word: bits 7-6 channel, 5-4 access (00 latch, 01 low,
//              10 high, 11 low then high), 3-1 mode, 0 BCD. Writing one for
//              channel 0 stops its counter until the new count is complete.
//   40h r/w    channel 0 count (0 = 65536); reads give the latched or current
//              count in the selected access order.
//
// The input clock is 14.31818 MHz / 12 (1193181.67 Hz). Periods are computed
// from the count of input pulses since the counter was loaded, so the IRQ rate
// follows the divisor exactly over any length of time. IRQ0 rises once per
// period (modes 2 and 3). A count written without a control word takes
// effect at the end of the current period.
//
// Inaccuracies: channels 1 and 2 accept writes but do nothing; mode 3's
// count-by-two is not visible in read-backs (the count falls by one per pulse).
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/io_bus.h"
#include "pc/pic.h"
#include "pc/wiring.h"

namespace pc {

inline constexpr uint64_t PIT_NUMERATOR = 3579545;  // pulses per 3 seconds (14318180/12 * 3)
inline constexpr uint64_t PIT_DENOMINATOR = 3'000'000'000;

// Input pulses completed by time t, and the time of pulse p (rounded up).
uint64_t pit_pulses_at(uint64_t ns);
uint64_t pit_time_of_pulse(uint64_t pulse);

class Pit : public IoDevice {
 public:
  Pit(Clock& clock, Pic& pic);

  uint32_t divisor() const { return divisor_; }  // 1..65536; 0 while stopped
  uint64_t irqs_raised() const { return irqs_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

 private:
  void load(uint32_t divisor);  // starts a new count at the next pulse
  void on_period_end(uint64_t due);
  uint16_t current_count() const;

  Link<Clock> clock_;
  Link<Pic> pic_;
  uint32_t divisor_ = 0;
  uint32_t pending_divisor_ = 0;  // written without a control word
  uint64_t period_start_pulse_ = 0;
  uint64_t next_irq_pulse_ = 0;
  uint8_t access_ = 3, mode_ = 3;
  bool low_written_ = false;  // low byte of a low-then-high write is in
  uint8_t low_byte_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool read_high_next_ = false;
  uint64_t irqs_ = 0;
};

}  // namespace pc
