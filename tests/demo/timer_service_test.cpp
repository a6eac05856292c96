// The timer service on the PC: ports, vector 8, the handler's order of work,
// the background slot and the interrupt stack.
#include "demo/timer_service.h"

#include "pc/bios.h"
#include "pc/c_runtime.h"
#include "timer_fixture.h"

namespace {

using namespace demo;

class TimerServiceTest : public kvtest::TimerTest {};

TEST_F(TimerServiceTest, PitDivisorIsProgrammedThroughItsPorts) {
  // 786 is 0x0312, whose two bytes differ: sent in the wrong order they would read back as 0x1203,
  // or 4611.
  const uint16_t divisors[] = {786, 1, 65535, 0};
  for (uint16_t d : divisors) {
    SCOPED_TRACE(d);
    const uint64_t accesses = machine().io.accesses();
    pit_set_divisor(d);
    EXPECT_EQ(machine().pit.divisor(), d == 0 ? 65536u : d);
    EXPECT_EQ(machine().io.accesses() - accesses, 3u) << "control word, low byte, high byte";
  }
}

TEST_F(TimerServiceTest, MaskPushesNestAndKeepTheOtherLines) {
  const uint8_t start = machine().pic.imr();
  // IRQ0 must start unmasked; if bit 0 were set already, start | 1 would equal start and the
  // checks below could not tell a push from a pop.
  ASSERT_EQ(start & 1, 0);
  irq0_mask_push();
  irq0_mask_push();
  EXPECT_EQ(machine().pic.imr(), start | 1);
  irq0_mask_pop();
  EXPECT_EQ(machine().pic.imr(), start | 1) << "still one level deep";
  irq0_mask_pop();
  EXPECT_EQ(machine().pic.imr(), start);
  irq0_mask_pop();  // unbalanced: ignored
  EXPECT_EQ(timer_service().mask_depth, 0);
  irq0_mask_push();
  EXPECT_EQ(machine().pic.imr(), start | 1) << "masking still works after an extra pop";
  irq0_mask_pop();
}

TEST_F(TimerServiceTest, UnhookRestoresTheVectorTheRateAndTheBiosTicks) {
  const pc::FarPtr system_entry = vector8();
  const auto bios_ticks = [&] { return machine().mem.read32(pc::BDA_TIMER_TICKS); };
  hook_with_stack();
  EXPECT_EQ(vector8(), timer_entry(TIMER_COUNT_MODE));
  EXPECT_EQ(timer_service().saved_vector, system_entry);
  // Accepted clients get id 1 or 2. This one moves the PIT off 65536, which gives timer_unhook a
  // rate to put back although the client is released only afterwards.
  ASSERT_LT(rate_acquire(callback([] {}), 786), 3);

  const uint32_t ticks_hooked = bios_ticks();
  // 200 periods of 786 pulses are 157200 pulses, more than two of the system's 65536, so a handler
  // that still passed ticks on at the old rate would show in the count.
  run_irqs(200);
  EXPECT_EQ(bios_ticks(), ticks_hooked) << "the system's handler must not run while hooked";

  timer_hook();  // a second hook must not save our own entry as the system's
  EXPECT_EQ(timer_service().saved_vector, system_entry);

  timer_unhook();
  EXPECT_EQ(vector8(), system_entry);
  EXPECT_EQ(machine().pit.divisor(), 65536u);
  run_irqs(3);
  EXPECT_EQ(bios_ticks(), ticks_hooked + 3);
  timer_unhook();  // a second unhook leaves the system's vector in place
  EXPECT_EQ(vector8(), system_entry);
  rate_release(1);
  interrupt_stack_free();
}

TEST_F(TimerServiceTest, SetModeInstallsTheEntryOfTheMode) {
  const pc::FarPtr system_entry = vector8();
  EXPECT_EQ(timer_set_mode(TIMER_DISPATCH_MODE), TIMER_OK);
  EXPECT_EQ(vector8(), system_entry) << "unhooked, vector 8 stays the system's";
  timer_hook();
  EXPECT_EQ(vector8(), timer_entry(TIMER_DISPATCH_MODE));
  EXPECT_EQ(timer_set_mode(TIMER_COUNT_MODE), TIMER_OK);
  EXPECT_EQ(vector8(), timer_entry(TIMER_COUNT_MODE));
  EXPECT_NE(timer_entry(TIMER_COUNT_MODE), timer_entry(TIMER_DISPATCH_MODE));
  // An unknown mode is refused as a whole: the mode, the vector and the mask all stay as the last
  // good call left them.
  EXPECT_EQ(timer_set_mode(2), TIMER_BAD_MODE);
  EXPECT_EQ(timer_mode(), TIMER_COUNT_MODE);
  EXPECT_EQ(vector8(), timer_entry(TIMER_COUNT_MODE));
  EXPECT_EQ(timer_service().mask_depth, 0);
  EXPECT_EQ(machine().pic.imr() & 1, 0);
  timer_unhook();
}

TEST_F(TimerServiceTest, NoClientCountsEveryTickAt65536) {
  hook_with_stack();
  tick_count_reset();
  // The period in which the hook falls may be partly over, so timing starts after one IRQ; the ten
  // that follow are whole periods of 65536 pulses, about 549 ms together. Both parts count, hence
  // 11.
  run_irqs(1);  // the first period after the hook
  const uint64_t start = machine().clock.now();
  run_irqs(10);
  EXPECT_EQ(tick_count(), 11u);
  EXPECT_NEAR(double(machine().clock.now() - start), pulses_ns(10 * 65536), 1e4);
  timer_unhook();
  interrupt_stack_free();
}

// Background step every floor(65535 / d) primary ticks, the secondary every
// (reload + 1); both countdowns start at 0, so both run on the first tick.
TEST_F(TimerServiceTest, ClientsAndTheBackgroundStepShareTheTicks) {
  struct Case {
    uint16_t primary, secondary;
    int ticks;
    uint32_t background;
    int secondary_calls;
  };
  // For 786 the step comes every 65535 / 786 = 83 ticks, so the tenth falls on 1 + 9 * 83 = 748
  // and the eleventh would need tick 831. For 1000 and 3000 the secondary comes every 3 ticks,
  // from 1 to 64, which makes 22 calls.
  const Case cases[] = {
      {786, 0, 830, 10, 0},     // steps at ticks 1, 84, ..., 748
      {100, 1000, 100, 1, 10},  // secondary at 1, 11, ..., 91
      {1000, 3000, 66, 2, 22},  // background reload 64: ticks 1 and 66
  };
  hook_with_stack();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    int primary_calls = 0, secondary_calls = 0;
    ASSERT_EQ(rate_acquire(counting_callback(primary_calls), c.primary), 1);
    if (c.secondary) {
      ASSERT_EQ(rate_acquire(counting_callback(secondary_calls), c.secondary), 2);
    }
    // Zeroed so that the first tick of this run makes a background step, whatever the countdown
    // held after the hook or the case before.
    timer_service().background_countdown = 0;
    tick_count_reset();
    while (primary_calls < c.ticks) machine().cpu.idle();
    // In count mode the background step is what raises the count, so tick_count gives the steps
    // made and not the IRQs taken.
    EXPECT_EQ(tick_count(), c.background);
    EXPECT_EQ(secondary_calls, c.secondary_calls);
    if (c.secondary) {
      ASSERT_EQ(rate_release(2), TIMER_OK);
    }
    ASSERT_EQ(rate_release(1), TIMER_OK);
  }
  timer_unhook();
  interrupt_stack_free();
}

// What a callback sees: IRQ0 masked and still in service (the EOI comes
// last), the in-handler flag set, the interrupt stack in force; client
// callbacks with interrupts disabled, the background step with them enabled.
TEST_F(TimerServiceTest, HandlerRunsCallbacksInItsOrder) {
  struct Seen {
    bool masked, in_service, in_handler, interrupts, on_stack;
    int calls = 0;
  };
  Seen primary{}, background{};
  const auto look = [this](Seen& seen) {
    return callback([this, &seen] {
      pc::Machine& m = machine();
      // The new value is built in full from the old count before it is assigned, so calls adds up
      // while the flags show the latest call only. The interrupt stack is in force while stack
      // equals stack_top; outside the handler stack is null.
      seen = {bool(m.pic.imr() & 1),
              bool(m.pic.isr() & 1),
              timer_service().in_handler == 1,
              m.cpu.interrupts_enabled(),
              timer_service().stack == timer_service().stack_top,
              seen.calls + 1};
    });
  };
  hook_with_stack();
  set_background_callback(look(background));
  ASSERT_EQ(timer_set_mode(TIMER_DISPATCH_MODE), TIMER_OK);
  ASSERT_EQ(rate_acquire(look(primary), 65535), 1);  // background reload 0: a step every tick
  run_irqs(2);

  EXPECT_EQ(primary.calls, 2);
  EXPECT_EQ(background.calls, 2);
  for (const Seen* seen : {&primary, &background}) {
    EXPECT_TRUE(seen->masked);
    EXPECT_TRUE(seen->in_service);
    EXPECT_TRUE(seen->in_handler);
    EXPECT_TRUE(seen->on_stack);
  }
  EXPECT_FALSE(primary.interrupts);
  EXPECT_TRUE(background.interrupts);
  EXPECT_EQ(machine().pic.imr() & 1, 0) << "unmasked on the way out";
  EXPECT_EQ(machine().pic.isr() & 1, 0) << "end of interrupt sent";
  EXPECT_EQ(timer_service().in_handler, 0);
  EXPECT_TRUE(timer_service().stack.is_null()) << "the program's stack is back";
  EXPECT_EQ(tick_count(), 0u) << "dispatch mode does not count";

  ASSERT_EQ(rate_release(1), TIMER_OK);  // state 0: the background step alone
  background = {};
  run_irqs(1);
  EXPECT_EQ(background.calls, 1);
  EXPECT_TRUE(background.interrupts);
  EXPECT_TRUE(background.masked);
  EXPECT_TRUE(background.in_service);
  timer_unhook();
  interrupt_stack_free();
}

TEST_F(TimerServiceTest, InHandlerFlagSkipsTheBodyButEndsTheInterrupt) {
  int calls = 0;
  hook_with_stack();
  ASSERT_EQ(rate_acquire(counting_callback(calls), 1000), 1);
  // Set by hand, as if an earlier IRQ were still being handled. The PIC holds back IRQ0 while it
  // is in service, so run_irqs(5) can only return if each skipped handler still sends its EOI.
  timer_service().in_handler = 1;
  run_irqs(5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tick_count(), 0u);
  EXPECT_EQ(machine().pic.imr() & 1, 0);
  timer_service().in_handler = 0;
  run_irqs(1);
  EXPECT_EQ(calls, 1);
  rate_release(1);
  timer_unhook();
  interrupt_stack_free();
}

TEST_F(TimerServiceTest, InterruptStackTopIsTheBlocksLastByte) {
  const uint32_t free_before = machine().heap.free_bytes();
  ASSERT_EQ(interrupt_stack_alloc(10000), TIMER_OK);
  const TimerService& s = timer_service();
  const uint32_t last = s.stack_block.window.linear() + 9999;
  EXPECT_EQ(s.stack_top.linear(), last);
  // A multiple of 0x1000 paragraphs is a multiple of 64 KB, so the offset is the low 16 bits of
  // the linear address: 0x2A70F would be 2000:A70F.
  EXPECT_EQ(s.stack_top.seg % 0x1000, 0) << "segment = 64 KB bank";
  EXPECT_EQ(s.stack_top.off, last % 65536);
  interrupt_stack_free();
  EXPECT_TRUE(s.stack_top.is_null());
  EXPECT_EQ(machine().heap.free_bytes(), free_before);
}

TEST_F(TimerServiceTest, InterruptStackFailsWithoutMemory) {
  const pc::FarPtr hog = pc::c_runtime::farmalloc(machine().heap.largest_free() - 4096);
  ASSERT_FALSE(hog.is_null());
  EXPECT_EQ(interrupt_stack_alloc(10000), TIMER_NO_STACK_MEMORY);
  EXPECT_TRUE(timer_service().stack_top.is_null());
  EXPECT_EQ(interrupt_stack_alloc(0), TIMER_NO_STACK_MEMORY);
  pc::c_runtime::farfree(hog);
}

// With no interrupt stack the handler runs no callback, and waits on one
// are refused instead of spinning for ever; the count-mode step needs none.
TEST_F(TimerServiceTest, NoCallbackRunsWithoutAStack) {
  int client = 0, background = 0;
  timer_hook();
  set_background_callback(counting_callback(background));
  // 65535 / 65535 = 1 puts a background step on each tick, so three IRQs count 3 even though the
  // client is not called.
  ASSERT_EQ(rate_acquire(counting_callback(client), 65535), 1);
  run_irqs(3);
  EXPECT_EQ(client, 0);
  EXPECT_EQ(tick_count(), 3u);
  ASSERT_EQ(timer_set_mode(TIMER_DISPATCH_MODE), TIMER_OK);
  run_irqs(3);
  EXPECT_EQ(background, 0);
  // Released first, so the refusal below comes from the missing stack and not from a client in the
  // way. The clock standing still shows that no tick was waited for.
  rate_release(1);

  const uint64_t start = machine().clock.now();
  EXPECT_EQ(wait_ticks(5, 18), TIMER_WAIT_REFUSED);
  EXPECT_EQ(machine().clock.now(), start);
  timer_unhook();
}

}  // namespace
