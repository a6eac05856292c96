// The CPU as the program sees it: the interrupt flag, time spent, interrupt
// delivery and calls into native routines.
//
// - cli/sti are real: an IRQ raised under cli stays pending until sti.
// - A pending IRQ is taken when IF is set and the PIC passes it (not masked,
//   not below one in service): IF is cleared, the vector's routine runs, and
//   the return restores IF, as iret does.
// - A software interrupt (int n) saves IF, clears it, runs the vector's routine
//   and restores IF; CF and ZF come back in Regs::flags.
// - spend_cycles(n) charges n cycles at the profile's clock; idle() moves
//   straight to the next event, as a poll loop or hlt would.
//
// Inaccuracies: no instruction set; the program's own code is host code that
// charges its estimated cycles. Handlers run on the host stack.
#pragma once

#include <cstdint>
#include <span>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/regs.h"
#include "pc/wiring.h"

namespace pc {

class Machine;

class Cpu {
 public:
  Cpu(Machine& machine, Clock& clock, uint32_t khz);

  bool interrupts_enabled() const { return if_; }
  void cli() { if_ = false; }
  void sti();
  // Restores a saved IF (as popf or iret does); delivers if it turns on.
  void set_interrupt_flag(bool on);

  void spend_cycles(uint64_t n) {
    // Take the whole nanoseconds out before advancing: an interrupt taken
    // during the advance may spend cycles of its own.
    cycle_frac_ += n * ns_per_cycle_q32_;
    const uint64_t ns = cycle_frac_ >> 32;
    cycle_frac_ &= 0xFFFFFFFFu;
    clock_->advance(ns);
  }
  void spend_ns(uint64_t ns) { clock_->advance(ns); }
  void idle();

  // Takes the highest pending IRQ the PIC passes, if IF allows (the PIC,
  // sti and EOI call this; so does the clock after its events).
  void deliver_pending();

  void interrupt(uint8_t vector, Regs& regs);
  void call_far(FarPtr target, Regs& regs, std::span<const uint16_t> args = {});

  uint64_t irqs_delivered() const { return irqs_delivered_; }

 private:
  bool run_routine(FarPtr target, Regs& regs, std::span<const uint16_t> args, const char* what);

  Link<Machine> machine_;
  Link<Clock> clock_;
  uint64_t ns_per_cycle_q32_;
  uint64_t cycle_frac_ = 0;
  bool if_ = true;
  uint64_t irqs_delivered_ = 0;
  int nested_irqs_ = 0;
  bool interrupts_dead_ = false;
};

}  // namespace pc
