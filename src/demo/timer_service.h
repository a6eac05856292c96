// The timer service: the PC's interval timer (channel 0, ports 40h/43h) and
// its interrupt (IRQ0, vector 8) shared among two rate clients and the
// background slot.
//
//   pit_set_divisor       36h to 43h, then the divisor low and high to 40h
//   irq0_mask_push/pop    nested masking of IRQ0: bit 0 of port 21h
//   timer_hook/unhook     vector 8 through DOS 35h/25h, divisor 65536
//   rate_acquire/release  the multiplexer: state 0 (no client), 1, 2
//   wait_ticks            busy wait in ticks of 1193800 / rate (16 bits)
//
// The handler entries and the callbacks are far routines of the program;
// every callback runs with the interrupt stack in force, the stack switch
// kept as data in the record (`stack`, `interrupted_stack`), since native
// routines run on the host stack. The handler never chains to the saved
// vector: the BIOS tick count stands still while the service is hooked.
//
// Hardening where a call out of order would crash or hang the real program:
// the handler calls no callback while no interrupt stack exists and no null
// callback; hook twice keeps the first saved vector, unhook and mode changes
// do nothing to vector 8 while the service is not hooked; wait_ticks refuses
// (201) a wait that could never end (service not hooked, no stack, rate 0).
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "storage/memory_block.h"

namespace demo {

// Results of the timer service and of the timed tasks, one family from 192.
enum TimerError : uint16_t {
  TIMER_OK = 0,
  TIMER_UNKNOWN_CLIENT = 192,       // rate_release: no client has that id
  TIMER_BAD_STATE = 193,            // the state field holds neither 0, 1 nor 2
  TIMER_CLIENTS_FULL = 194,         // rate_acquire: two clients already
  TIMER_ZERO_DIVISOR = 195,         // rate_acquire: divisor 0
  TIMER_NO_CLIENT = 196,            // rate_release: no client registered
  TIMER_BAD_MODE = 197,             // timer_set_mode: neither 0 nor 1
  TIMER_NO_TASK_SLOT = 198,         // task_register: every slot in use
  TIMER_TASK_NOT_REGISTERED = 199,  // task_unregister: the task holds no slot
  TIMER_NO_STACK_MEMORY = 200,      // interrupt_stack_alloc
  TIMER_WAIT_REFUSED = 201,         // wait_ticks: the client was refused
};

enum TimerMode : uint16_t {
  TIMER_COUNT_MODE = 0,     // the background step increments the tick counter
  TIMER_DISPATCH_MODE = 1,  // the background step calls the background callback
};

// The quotient of wait_ticks: 1193800, not the PIT's 1193182.
inline constexpr uint32_t WAIT_TICKS_CLOCK = 1193800;
inline constexpr uint16_t INTERRUPT_STACK_BYTES = 10000;

// The service's one record, shared with the interrupt handler. Every field
// is 0 at power-on.
struct TimerService {
  pc::FarPtr saved_vector;  // vector 8 when timer_hook ran
  pc::FarPtr primary_callback;
  pc::FarPtr secondary_callback;
  pc::FarPtr background_callback;
  uint16_t state;  // 0, 1 or 2 clients
  uint16_t in_handler;
  uint16_t primary_divisor;
  uint16_t secondary_divisor;
  uint16_t secondary_reload;
  uint16_t secondary_countdown;
  uint16_t background_reload;
  uint16_t background_countdown;
  uint16_t primary_id;
  uint16_t secondary_id;
  uint16_t mask_depth;
  uint16_t mode;
  uint32_t tick_counter;
  pc::FarPtr stack_top;          // null: no interrupt stack
  pc::FarPtr interrupted_stack;  // the stack in force before a callback
  pc::FarPtr stack;              // the stack in force; null: the program's own
  storage::MemoryBlock stack_block;
  uint16_t wait_counter;
  uint16_t hooked;  // 1 from timer_hook to timer_unhook
  // The program's far routines, placed on first use.
  pc::FarPtr count_entry;
  pc::FarPtr dispatch_entry;
  pc::FarPtr wait_callback;
};

// The record of the current machine.
TimerService& timer_service();

void pit_set_divisor(uint16_t divisor);
void irq0_mask_push();
void irq0_mask_pop();

void timer_hook();
void timer_unhook();
uint16_t timer_set_mode(uint16_t mode);
uint16_t timer_mode();
uint32_t tick_count();
void tick_count_reset();
void set_background_callback(pc::FarPtr callback);

[[nodiscard]] uint16_t interrupt_stack_alloc(uint16_t size);
void interrupt_stack_free();
void set_interrupt_stack(pc::FarPtr top);

// The client id (1 or 2), or an error above 192.
[[nodiscard]] uint16_t rate_acquire(pc::FarPtr callback, uint16_t divisor);
uint16_t rate_release(uint16_t id);

uint16_t wait_ticks(uint16_t count, uint16_t rate);

// Whether the handler is installed and can run callbacks (an interrupt
// stack exists): what a wait on a callback needs to end.
bool timer_callbacks_run();

// The entry of vector 8 for a mode: what timer_hook and timer_set_mode install.
pc::FarPtr timer_entry(uint16_t mode);

}  // namespace demo
