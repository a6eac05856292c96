// A machine with helpers for the timer service: callbacks that count and
// look at the machine while they run, and ways to let IRQs happen.
#pragma once

#include <cstdint>
#include <functional>

#include "demo/timer_service.h"
#include "pc/pit.h"
#include "support/machine_fixture.h"

namespace kvtest {

class TimerTest : public MachineTest {
 protected:
  // The program reaches the machine as pc::machine(): make it current. A
  // test that picks a profile overrides this and calls use_profile first.
  void SetUp() override { machine(); }

  // A far routine of the program that runs `body` each time it is called.
  pc::FarPtr callback(std::function<void()> body) {
    return machine().add_program_routine(
        [body = std::move(body)](pc::Regs&, std::span<const uint16_t>) { body(); });
  }
  pc::FarPtr counting_callback(int& calls) {
    return callback([&calls] { ++calls; });
  }

  // The service hooked with its interrupt stack, in count mode.
  void hook_with_stack() {
    ASSERT_EQ(demo::interrupt_stack_alloc(demo::INTERRUPT_STACK_BYTES), demo::TIMER_OK);
    demo::timer_hook();
  }

  // Lets `n` IRQs be taken, doing nothing else meanwhile.
  void run_irqs(uint64_t n) {
    pc::Cpu& cpu = machine().cpu;
    const uint64_t target = cpu.irqs_delivered() + n;
    while (cpu.irqs_delivered() < target) cpu.idle();
  }

  // Emulated nanoseconds of n input pulses of the PIT.
  static double pulses_ns(uint64_t n) { return double(n) * 1e9 / 1193181.666; }

  pc::FarPtr vector8() { return machine().mem.read_far({0x20, 0}); }
};

}  // namespace kvtest
