#include "pc/cpu.h"

#include <cstdio>

#include "pc/machine.h"

namespace pc {

Cpu::Cpu(Machine& machine, Clock& clock, uint32_t khz)
    // Rounded up, so that a whole second's cycles are never a nanosecond short.
    : machine_(machine),
      clock_(clock),
      ns_per_cycle_q32_(((uint64_t(1'000'000) << 32) + khz - 1) / khz) {}

void Cpu::sti() {
  if_ = true;
  deliver_pending();
}

void Cpu::set_interrupt_flag(bool on) {
  if (on) sti();
  else cli();
}

void Cpu::idle() {
  const uint64_t next = clock_->next_event();
  if (next == NEVER) {
    machine_->faults.raise("CPU waits for an event, but none is scheduled");
    return;
  }
  clock_->advance_to(next);
}

void Cpu::deliver_pending() {
  // The PIC keeps a level from nesting in itself before its EOI; a service
  // that sends its EOI with interrupts on and outlasts the timer period
  // nests anyway, until a real machine's stack overflows. Here the CPU
  // stops taking interrupts at that point: the fault says why.
  constexpr int MAX_NESTED_IRQS = 16;
  if (interrupts_dead_) return;
  if (nested_irqs_ >= MAX_NESTED_IRQS) {
    machine_->faults.raise(
        "interrupts nest without end: an IRQ service outlasts its period; no more are taken");
    interrupts_dead_ = true;
    return;
  }
  while (if_ && !interrupts_dead_) {
    const int irq = machine_->pic.pending();
    if (irq < 0) break;
    const uint8_t vector = machine_->pic.acknowledge(irq);
    ++irqs_delivered_;
    clock_->advance(machine_->profile().irq_entry_ns);
    if_ = false;
    Regs regs;
    ++nested_irqs_;
    run_routine(machine_->mem.read_far({uint16_t(vector * 4), 0}), regs, {}, "IRQ vector");
    --nested_irqs_;
    if_ = true;  // iret
  }
}

void Cpu::interrupt(uint8_t vector, Regs& regs) {
  const bool saved_if = if_;
  if_ = false;
  run_routine(machine_->mem.read_far({uint16_t(vector * 4), 0}), regs, {}, "interrupt vector");
  if_ = saved_if;
  if (if_) deliver_pending();
}

void Cpu::call_far(FarPtr target, Regs& regs, std::span<const uint16_t> args) {
  run_routine(target, regs, args, "far call");
}

namespace {

// Out of the call path: its message buffer would take stack on every call.
[[gnu::noinline]] void raise_no_routine(Faults& faults, FarPtr target, const char* what) {
  char msg[96];
  std::snprintf(msg, sizeof msg, "%s to %04X:%04X, where no routine is", what, target.seg,
                target.off);
  faults.raise(msg);
}

}  // namespace

bool Cpu::run_routine(FarPtr target, Regs& regs, std::span<const uint16_t> args, const char* what) {
  const auto id = Routines::stub_id(machine_->mem, target);
  const NativeRoutine* routine = id ? machine_->routines.find(*id) : nullptr;
  if (!routine) {
    raise_no_routine(machine_->faults, target, what);
    return false;
  }
  (*routine)(regs, args);
  return true;
}

}  // namespace pc
