/*
 * Derives timer channel 0 from the machine's clock: nothing counts down, and the count is worked
 * out from the time whenever it is read. A control word stops the channel, a complete count starts
 * it through load, and each period end raises IRQ0 and schedules the next. Periods are added up in
 * whole input pulses and turned into nanoseconds only for scheduling, so rounding does not build
 * up.
 */
#include "pc/pit.h"

#include "pc/rate_scale.h"

namespace pc {

uint64_t pit_pulses_at(uint64_t ns) { return scale_down(ns, PIT_NUMERATOR, PIT_DENOMINATOR); }

// Rounding up makes the pulse already complete at the time returned: pulse 1 falls at 838.1 ns and
// gives 839, where pit_pulses_at returns 1; at 838 it would still return 0.
uint64_t pit_time_of_pulse(uint64_t pulse) {
  return scale_up(pulse, PIT_DENOMINATOR, PIT_NUMERATOR);
}

Pit::Pit(Clock& clock, Pic& pic) : clock_(clock), pic_(pic) {
  clock_->set_handler(EventSource::PIT, [this](uint64_t due) { on_period_end(due); });
}

void Pit::load(uint32_t divisor) {
  divisor_ = divisor;
  pending_divisor_ = 0;
  // The count is loaded on the pulse after the write and counts from there.
  period_start_pulse_ = pit_pulses_at(clock_->now()) + 1;
  next_irq_pulse_ = period_start_pulse_ + divisor_;
  clock_->schedule(EventSource::PIT, pit_time_of_pulse(next_irq_pulse_));
}

void Pit::on_period_end(uint64_t) {
  ++irqs_;
  pic_->raise(0);
  // Taken from the planned pulse, not from the clock, so an event handled late does not shift
  // later periods.
  period_start_pulse_ = next_irq_pulse_;
  if (pending_divisor_) {
    divisor_ = pending_divisor_;
    pending_divisor_ = 0;
  }
  next_irq_pulse_ = period_start_pulse_ + divisor_;
  clock_->schedule(EventSource::PIT, pit_time_of_pulse(next_irq_pulse_));
}

uint16_t Pit::current_count() const {
  if (!divisor_) return 0;
  const uint64_t now = pit_pulses_at(clock_->now());
  // Between load and the next pulse the start lies in the future; the count then reads as the full
  // divisor.
  const uint64_t elapsed = now > period_start_pulse_ ? now - period_start_pulse_ : 0;
  // Runs from the divisor down to 1; a full 65536 reads as 0 in 16 bits.
  return uint16_t(divisor_ - elapsed % divisor_);
}

uint8_t Pit::in8(uint16_t port) {
  if (port != 0x40) return 0xFF;
  const uint16_t value = latched_ ? latch_ : current_count();
  uint8_t out;
  if (access_ == 1) out = uint8_t(value);
  else if (access_ == 2) out = uint8_t(value >> 8);
  else {
    out = read_high_next_ ? uint8_t(value >> 8) : uint8_t(value);
    read_high_next_ = !read_high_next_;
    // Only the low byte has been read, so a latched value is kept for the high byte.
    if (read_high_next_) return out;
  }
  latched_ = false;
  return out;
}

void Pit::out8(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // channels 1 and 2 (and read-back): not modelled
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      latch_ = current_count();
      latched_ = true;
      read_high_next_ = false;
      return;
    }
    access_ = access;
    mode_ = (value >> 1) & 7;
    low_written_ = false;
    read_high_next_ = false;
    // A divisor of 0 also tells the count write below to start at once instead of waiting for a
    // period end.
    divisor_ = 0;  // stopped until the count is written
    clock_->cancel(EventSource::PIT);
    return;
  }
  if (port != 0x40) return;
  uint32_t count;
  if (access_ == 3) {
    if (!low_written_) {
      low_byte_ = value;
      low_written_ = true;
      return;
    }
    low_written_ = false;
    count = uint32_t(low_byte_ | value << 8);
  } else if (access_ == 1) {
    count = value;
  } else {
    count = uint32_t(value) << 8;
  }
  if (count == 0) count = 65536;
  if (divisor_ == 0) load(count);
  else pending_divisor_ = count;
}

}  // namespace pc
