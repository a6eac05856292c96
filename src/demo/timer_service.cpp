#include "demo/timer_service.h"

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace demo {

namespace {

using pc::port::PIC_COMMAND;
using pc::port::PIC_EOI;
using pc::port::PIC_MASK;
constexpr uint8_t IRQ0_BIT = 0x01;
using pc::port::PIT_CONTROL;
constexpr uint16_t PIT_CHANNEL0 = pc::port::PIT_CHANNEL_0;
constexpr uint8_t PIT_CHANNEL0_LOHI_MODE3 = 0x36;
constexpr uint8_t TIMER_VECTOR = 0x08;

// The handler's own instructions on a 486: pusha and the segment pushes,
// loading DS, the flag and state tests, the pops and iret.
constexpr uint64_t HANDLER_CYCLES = 64;
// One callback call: saving SS:SP, loading the interrupt stack, the far call
// through the pointer and the way back.
constexpr uint64_t CALLBACK_CALL_CYCLES = 24;
// The wait's callback: push ds, load it, inc word, pop, retf.
constexpr uint64_t WAIT_CALLBACK_CYCLES = 16;

// Refuses what would crash the real handler: a null callback, or any
// callback while no interrupt stack exists.
void call_callback(TimerService& s, pc::FarPtr callback) {
  if (callback.is_null() || s.stack_top.is_null()) return;
  pc::Machine& m = pc::machine();
  m.cpu.spend_cycles(CALLBACK_CALL_CYCLES);
  s.interrupted_stack = s.stack;
  s.stack = s.stack_top;
  pc::Regs regs;
  m.cpu.call_far(callback, regs);
  s.stack = s.interrupted_stack;
}

void background_step(TimerService& s, bool dispatch) {
  if (dispatch) call_callback(s, s.background_callback);
  else ++s.tick_counter;
}

void background_countdown(TimerService& s, bool dispatch) {
  if (s.background_countdown != 0) {
    --s.background_countdown;
    return;
  }
  background_step(s, dispatch);
  s.background_countdown = s.background_reload;
}

// The body of both IRQ0 entries; they differ in the background step only.
void timer_interrupt(bool dispatch) {
  pc::Machine& m = pc::machine();
  TimerService& s = timer_service();
  m.cpu.spend_cycles(HANDLER_CYCLES);
  m.io.out8(PIC_MASK, m.io.in8(PIC_MASK) | IRQ0_BIT);
  if (!s.in_handler) {
    s.in_handler = 1;
    if (s.state == 0) {
      m.cpu.sti();
      background_step(s, dispatch);
    } else {
      call_callback(s, s.primary_callback);
      if (s.state != 1) {
        if (s.secondary_countdown != 0) {
          --s.secondary_countdown;
        } else {
          call_callback(s, s.secondary_callback);
          s.secondary_countdown = s.secondary_reload;
        }
      }
      m.cpu.sti();
      background_countdown(s, dispatch);
    }
    s.in_handler = 0;
  }
  m.cpu.cli();
  m.io.out8(PIC_MASK, m.io.in8(PIC_MASK) & ~IRQ0_BIT);
  m.cpu.sti();
  // Last: the controller holds lower levels until every callback has returned.
  m.io.out8(PIC_COMMAND, PIC_EOI);
}

void place_routines(TimerService& s) {
  if (!s.count_entry.is_null()) return;
  pc::Machine& m = pc::machine();
  s.count_entry = m.add_program_routine(
      [](pc::Regs&, std::span<const uint16_t>) { timer_interrupt(false); }, pc::StubReturn::IRET);
  s.dispatch_entry = m.add_program_routine(
      [](pc::Regs&, std::span<const uint16_t>) { timer_interrupt(true); }, pc::StubReturn::IRET);
  s.wait_callback = m.add_program_routine([](pc::Regs&, std::span<const uint16_t>) {
    ++timer_service().wait_counter;
    pc::machine().cpu.spend_cycles(WAIT_CALLBACK_CYCLES);
  });
}

// Runs `body` with interrupts disabled and restores the flag as it was.
template <class Body>
uint16_t with_interrupts_disabled(Body body) {
  pc::Cpu& cpu = pc::machine().cpu;
  const bool was_enabled = cpu.interrupts_enabled();
  cpu.cli();
  const uint16_t result = body(timer_service());
  cpu.set_interrupt_flag(was_enabled);
  return result;
}

uint16_t acquire(TimerService& s, pc::FarPtr callback, uint16_t divisor) {
  if (s.state > 2) return TIMER_BAD_STATE;
  if (s.state == 2) return TIMER_CLIENTS_FULL;
  if (divisor == 0) return TIMER_ZERO_DIVISOR;
  if (s.state == 0) {
    s.primary_id = 1;
    s.primary_callback = callback;
    s.state = 1;
    s.primary_divisor = divisor;
    s.background_reload = uint16_t(65535 / divisor - 1);
    pit_set_divisor(divisor);
    return 1;
  }
  if (divisor < s.primary_divisor) {  // the newcomer is faster: it sets the rate
    s.secondary_callback = s.primary_callback;
    s.primary_callback = callback;
    s.secondary_id = s.primary_id;
    s.primary_id = s.primary_id == 1 ? 2 : 1;
    s.secondary_divisor = s.primary_divisor;
    s.primary_divisor = divisor;
    s.secondary_reload = uint16_t(s.secondary_divisor / divisor - 1);
    s.background_reload = uint16_t(65535 / divisor - 1);
    pit_set_divisor(divisor);
    s.state = 2;
    return s.primary_id;
  }
  s.secondary_callback = callback;
  s.secondary_id = s.primary_id == 1 ? 2 : 1;
  s.secondary_divisor = divisor;
  s.secondary_reload = uint16_t(divisor / s.primary_divisor - 1);
  s.state = 2;
  return s.secondary_id;
}

void clear_secondary(TimerService& s) {
  s.secondary_id = 0;
  s.secondary_divisor = 0;
  s.secondary_reload = 0;
  s.secondary_countdown = 0;
  s.secondary_callback = {};
}

uint16_t release(TimerService& s, uint16_t id) {
  switch (s.state) {
    case 0: return TIMER_NO_CLIENT;
    case 1:
      if (id != s.primary_id) return TIMER_UNKNOWN_CLIENT;
      s.state = 0;
      s.primary_id = 0;
      s.primary_divisor = 0;
      s.primary_callback = {};
      pit_set_divisor(0);
      return TIMER_OK;
    case 2:
      if (id == s.primary_id) {  // the faster client leaves: the slower one sets the rate
        s.primary_id = s.secondary_id;
        s.primary_divisor = s.secondary_divisor;
        s.primary_callback = s.secondary_callback;
        clear_secondary(s);
        s.state = 1;
        s.background_reload = uint16_t(65535 / s.primary_divisor - 1);
        s.background_countdown = 0;
        pit_set_divisor(s.primary_divisor);
        return TIMER_OK;
      }
      if (id != s.secondary_id) return TIMER_UNKNOWN_CLIENT;
      s.state = 1;
      clear_secondary(s);
      return TIMER_OK;
    default: return TIMER_BAD_STATE;
  }
}

void install_entry(TimerService& s) {
  pc::machine().cpu.cli();
  pc::c_runtime::setvect(TIMER_VECTOR, timer_entry(s.mode));
  pc::machine().cpu.sti();
}

}  // namespace

TimerService& timer_service() { return pc::machine().program_state<TimerService>(); }

pc::FarPtr timer_entry(uint16_t mode) {
  TimerService& s = timer_service();
  place_routines(s);
  return mode == TIMER_DISPATCH_MODE ? s.dispatch_entry : s.count_entry;
}

void pit_set_divisor(uint16_t divisor) {
  pc::IoBus& io = pc::machine().io;
  io.out8(PIT_CONTROL, PIT_CHANNEL0_LOHI_MODE3);
  io.out8(PIT_CHANNEL0, uint8_t(divisor));
  io.out8(PIT_CHANNEL0, uint8_t(divisor >> 8));
}

void irq0_mask_push() {
  TimerService& s = timer_service();
  if (s.mask_depth == 0) {
    pc::IoBus& io = pc::machine().io;
    io.out8(PIC_MASK, io.in8(PIC_MASK) | IRQ0_BIT);
  }
  ++s.mask_depth;
}

void irq0_mask_pop() {
  TimerService& s = timer_service();
  if (s.mask_depth == 0) return;  // unbalanced: a wrapped depth would never mask again
  if (s.mask_depth == 1) {
    pc::IoBus& io = pc::machine().io;
    io.out8(PIC_MASK, io.in8(PIC_MASK) & ~IRQ0_BIT);
  }
  --s.mask_depth;
}

void timer_hook() {
  TimerService& s = timer_service();
  if (s.hooked) return;  // a second hook would save our own entry as the system's
  pc::machine().cpu.cli();
  pit_set_divisor(0);
  s.saved_vector = pc::c_runtime::getvect(TIMER_VECTOR);
  pc::c_runtime::setvect(TIMER_VECTOR, timer_entry(s.mode));
  s.hooked = 1;
  pc::machine().cpu.sti();
}

void timer_unhook() {
  TimerService& s = timer_service();
  if (!s.hooked) return;  // the saved vector is not the system's yet
  pc::machine().cpu.cli();
  pc::c_runtime::setvect(TIMER_VECTOR, s.saved_vector);
  pit_set_divisor(0);
  s.hooked = 0;
  pc::machine().cpu.sti();
}

uint16_t timer_set_mode(uint16_t mode) {
  irq0_mask_push();
  uint16_t result = TIMER_BAD_MODE;
  if (mode == TIMER_COUNT_MODE || mode == TIMER_DISPATCH_MODE) {
    TimerService& s = timer_service();
    s.mode = mode;
    // Unhooked, vector 8 is the system's: taking it now would lose it.
    if (s.hooked) install_entry(s);
    result = TIMER_OK;
  }
  irq0_mask_pop();
  return result;
}

uint16_t timer_mode() { return timer_service().mode; }
uint32_t tick_count() { return timer_service().tick_counter; }
void tick_count_reset() { timer_service().tick_counter = 0; }
void set_background_callback(pc::FarPtr callback) {
  timer_service().background_callback = callback;
}

uint16_t interrupt_stack_alloc(uint16_t size) {
  TimerService& s = timer_service();
  if (!storage::block_alloc(s.stack_block, size, storage::MEM_CONVENTIONAL))
    return TIMER_NO_STACK_MEMORY;
  const uint32_t last = s.stack_block.window.linear() + size - 1;
  set_interrupt_stack({uint16_t(last % 65536), uint16_t(last / 65536 * 4096)});
  return TIMER_OK;
}

void interrupt_stack_free() {
  TimerService& s = timer_service();
  // No callback may run on the stack once it is given back.
  with_interrupts_disabled([](TimerService& service) {
    service.stack_top = {};
    return TIMER_OK;
  });
  storage::block_free(s.stack_block);
}

void set_interrupt_stack(pc::FarPtr top) { timer_service().stack_top = top; }

uint16_t rate_acquire(pc::FarPtr callback, uint16_t divisor) {
  return with_interrupts_disabled([&](TimerService& s) { return acquire(s, callback, divisor); });
}

uint16_t rate_release(uint16_t id) {
  return with_interrupts_disabled([&](TimerService& s) { return release(s, id); });
}

bool timer_callbacks_run() {
  const TimerService& s = timer_service();
  return s.hooked && !s.stack_top.is_null();
}

uint16_t wait_ticks(uint16_t count, uint16_t rate) {
  // A wait whose callback can never run would never end.
  if (rate == 0 || !timer_callbacks_run()) return TIMER_WAIT_REFUSED;
  TimerService& s = timer_service();
  place_routines(s);
  s.wait_counter = 0;
  irq0_mask_push();
  const auto divisor = uint16_t(WAIT_TICKS_CLOCK / rate);  // rate 18: 66322, programmed as 786
  const uint16_t id = rate_acquire(s.wait_callback, divisor);
  irq0_mask_pop();
  if (id > TIMER_UNKNOWN_CLIENT) return TIMER_WAIT_REFUSED;
  pc::Cpu& cpu = pc::machine().cpu;
  while (s.wait_counter < count) cpu.idle();
  irq0_mask_push();
  rate_release(id);
  irq0_mask_pop();
  return TIMER_OK;
}

}  // namespace demo
