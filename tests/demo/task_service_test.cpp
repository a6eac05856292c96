// The task slots, the dispatcher and the timed runs on the background slot.
#include "demo/task_service.h"

#include <memory>
#include <vector>

#include "demo/timer_service.h"
#include "demo/timing.h"
#include "timer_fixture.h"

namespace {

using namespace demo;

// A task that counts its expiries and can change its period on expiry.
class CountingTask : public TimerTask {
 public:
  using Record = TimerTaskRecord;
  explicit CountingTask(pc::FarPtr address) : TimerTask(address) {}
  // Runs before the dispatcher reloads the countdown, so a period set here already applies to the
  // next round. A next_period of 0 leaves the period alone.
  void on_expire() override {
    ++expiries;
    if (next_period) task_fields().period = next_period;
  }
  int expiries = 0;
  uint16_t next_period = 0;
};

// A run that counts its work units and waits for the next event in each.
class CountingRun : public TimedRun {
 public:
  using Record = TimedRunRecord;
  explicit CountingRun(pc::FarPtr address) : TimedRun(address) {}
  // Counts before the base class waits, so a unit is counted as soon as it begins.
  void work() override {
    ++units;
    TimedRun::work();
  }
  uint64_t units = 0;
};

// The demo's start-up: ten slots, the stack, hooked, dispatch mode.
class TaskServiceTest : public kvtest::TimerTest {
 protected:
  // The free heap is read before timing_start allocates the slot table and the interrupt stack, so
  // that TearDown can check that both were given back.
  void SetUp() override {
    TimerTest::SetUp();
    free_at_start_ = machine().heap.free_bytes();
    ASSERT_EQ(timing_start(), 1);
  }
  // The tasks are locals of the test body and are gone by now. timing_stop has to come before the
  // heap check, as it frees what SetUp allocated.
  void TearDown() override {
    timing_stop();
    EXPECT_EQ(machine().heap.free_bytes(), free_at_start_) << "the far heap is back";
    TimerTest::TearDown();
  }
  template <class Task>
  std::unique_ptr<Task> make() {
    auto task = new_task<Task>();
    EXPECT_TRUE(task);
    return task;
  }
  // A slot takes 6 bytes: a 16-bit state and a 4-byte far pointer. Handles count from 1, so handle
  // n belongs to slot(n - 1).
  const TaskSlot& slot(int i) {
    return *machine().mem.object<TaskSlot>(task_service().table.plus(uint32_t(i) * 6));
  }
  // One period of the PIT at 65536: one background tick with no client.
  static double tick_ns() { return pulses_ns(65536); }

  uint32_t free_at_start_ = 0;
};

TEST_F(TaskServiceTest, TenTasksRegisterTheEleventhGets198) {
  std::vector<std::unique_ptr<CountingTask>> tasks;
  for (int i = 0; i < 11; ++i) tasks.push_back(make<CountingTask>());
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(task_register(*tasks[i]), TIMER_OK);
    // Handle 0 is kept for a task without a slot.
    EXPECT_EQ(tasks[i]->task_fields().handle, i + 1);
    EXPECT_EQ(tasks[i]->task_fields().registered, 1);
    EXPECT_EQ(slot(i).state, 1);
    EXPECT_EQ(slot(i).task, tasks[i]->address()) << "the slot holds the task's far address";
  }
  EXPECT_EQ(task_register(*tasks[10]), TIMER_NO_TASK_SLOT);
  // A refused registration leaves the task's own fields as they were, so it can simply be tried
  // again later.
  EXPECT_EQ(tasks[10]->task_fields().handle, 0);
  EXPECT_EQ(tasks[10]->task_fields().registered, 0);

  ASSERT_EQ(task_unregister(*tasks[3]), TIMER_OK);
  EXPECT_EQ(slot(3).state, 0);
  // Only the state tells whether a slot is in use; the pointer must not be read as a sign of it.
  EXPECT_EQ(slot(3).task, tasks[3]->address()) << "a freed slot keeps its pointer";
  ASSERT_EQ(task_register(*tasks[10]), TIMER_OK);
  EXPECT_EQ(tasks[10]->task_fields().handle, 4) << "the lowest free slot";
}

TEST_F(TaskServiceTest, UnregisteringATaskWithoutASlotGives199) {
  auto held = make<CountingTask>();
  auto never = make<CountingTask>();
  ASSERT_EQ(task_register(*held), TIMER_OK);
  EXPECT_EQ(task_unregister(*never), TIMER_TASK_NOT_REGISTERED);
  EXPECT_EQ(slot(0).state, 1) << "the other task's slot is untouched";
  // A stale handle that names another task's slot.
  never->task_fields().handle = 1;
  // The handle alone is not enough: the slot's pointer must also be this task's address, or one
  // task could free the slot of another.
  EXPECT_EQ(task_unregister(*never), TIMER_TASK_NOT_REGISTERED);
  EXPECT_EQ(slot(0).state, 1);
  // Cleared so that this task does not reach its destructor with the handle of a slot it never
  // held.
  never->task_fields().handle = 0;
  ASSERT_EQ(task_unregister(*held), TIMER_OK);
  EXPECT_EQ(task_unregister(*held), TIMER_TASK_NOT_REGISTERED);
}

TEST_F(TaskServiceTest, DispatcherCountsDownArmedTasksOnly) {
  auto quick = make<CountingTask>();
  auto resting = make<CountingTask>();
  auto changing = make<CountingTask>();
  // Periods are set before registration, which loads the countdown from them; the resting task
  // shows 3 although it never ran.
  quick->task_fields().period = 1;
  resting->task_fields().period = 3;
  changing->task_fields().period = 2;
  changing->next_period = 5;
  for (auto* t : {quick.get(), resting.get(), changing.get()})
    ASSERT_EQ(task_register(*t), TIMER_OK);
  quick->task_fields().armed = 1;
  changing->task_fields().armed = 1;

  run_irqs(1);
  EXPECT_EQ(quick->expiries, 1) << "period 1 expires at the first background tick";
  EXPECT_EQ(quick->task_fields().countdown, 1) << "reloaded from the period";
  EXPECT_EQ(resting->task_fields().countdown, 3) << "not armed: the countdown stays";
  EXPECT_EQ(changing->task_fields().countdown, 1);

  // The changing task goes from 2 to 1 to 0, expires, sets its period to 5 and is reloaded with 5.
  // Five more ticks bring the second expiry.
  run_irqs(1);
  EXPECT_EQ(quick->expiries, 2);
  EXPECT_EQ(changing->expiries, 1);
  EXPECT_EQ(changing->task_fields().countdown, 5) << "the period set by on_expire counts";
  run_irqs(5);
  EXPECT_EQ(changing->expiries, 2);
  EXPECT_EQ(resting->expiries, 0);
  EXPECT_EQ(resting->task_fields().countdown, 3);
}

TEST_F(TaskServiceTest, DestroyingARegisteredTaskFreesItsSlot) {
  auto task = make<CountingTask>();
  ASSERT_EQ(task_register(*task), TIMER_OK);
  task->task_fields().armed = 1;
  // Destroyed while registered and armed: the destructor must free the slot, or the next tick
  // would use a task that no longer exists.
  task.reset();
  EXPECT_EQ(slot(0).state, 0);
  run_irqs(3);  // nothing left to count down
}

TEST_F(TaskServiceTest, SlotPointingAtNoTaskIsAMachineFault) {
  // A plain heap block with the fields of an armed task but no task object behind it. Its
  // countdown of 1 runs out at the next tick, which makes the dispatcher look for the object.
  const pc::FarPtr stray = pc::c_runtime::farmalloc(16);
  auto* fields = machine().mem.object<TimerTaskRecord>(stray);
  *fields = {.armed = 1, .period = 1, .countdown = 1, .registered = 1, .handle = 1};
  *machine().mem.object<TaskSlot>(task_service().table) = {1, stray};
  run_irqs(1);
  ASSERT_TRUE(machine().faults.any());
  machine().faults.clear();
  // The slot is freed before the block, so that no later tick can follow its pointer into released
  // memory.
  machine().mem.object<TaskSlot>(task_service().table)->state = 0;
  pc::c_runtime::farfree(stray);
}

// Dispatch mode: the first countdown step comes at the next background tick,
// so a run lasts between ticks - 1 and ticks background periods.
TEST_F(TaskServiceTest, RunForInDispatchModeLastsItsTicks) {
  struct Case {
    uint16_t ticks;
    double min_periods, max_periods;
  };
  // The countdown is 16 bits wide and is decremented before it is tested, so 0 wraps to 65535 and
  // lasts as long as 65536 ticks would.
  const Case cases[] = {{1, 0, 1}, {18, 17, 18}, {54, 53, 54}, {0, 65535, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    auto run = make<CountingRun>();
    const uint64_t start = machine().clock.now();
    EXPECT_EQ(run_for(*run, c.ticks), TIMER_OK);
    const double periods = double(machine().clock.now() - start) / tick_ns();
    EXPECT_GE(periods, c.min_periods);
    EXPECT_LE(periods, c.max_periods + 0.001);
    const TimedRunRecord& r = run->run_fields();
    // run_for puts the task fully to rest: disarmed, with the resting period and without a slot,
    // so the slot is free for the next run.
    EXPECT_EQ(r.running, 0);
    EXPECT_EQ(r.task.armed, 0);
    EXPECT_EQ(r.task.period, TASK_RESTING_PERIOD);
    EXPECT_EQ(r.task.registered, 0);
    EXPECT_EQ(r.task.handle, 0);
    EXPECT_GT(run->units, 0u);
  }
}

TEST_F(TaskServiceTest, RunForInCountModeWaitsForTheTickCounter) {
  // SetUp left dispatch mode on. Here no dispatcher ends the run; it ends when the tick counter
  // reaches the deadline.
  ASSERT_EQ(timer_set_mode(TIMER_COUNT_MODE), TIMER_OK);
  struct Case {
    uint16_t ticks;
    uint64_t units_max;
  };
  // 200 units a tick is a loose ceiling. Each unit waits for an event, so a run that spun instead
  // would go far beyond it.
  const Case cases[] = {{0, 0}, {3, 3 * 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    auto run = make<CountingRun>();
    const uint32_t ticks_before = tick_count();
    EXPECT_EQ(run_for(*run, c.ticks), TIMER_OK);
    EXPECT_EQ(tick_count() - ticks_before, c.ticks);
    EXPECT_EQ(run->run_fields().deadline, ticks_before + c.ticks);
    EXPECT_LE(run->units, c.units_max) << "units of the idle run: one per event";
    if (c.ticks == 0) {
      EXPECT_EQ(run->units, 0u) << "the test comes before work";
    }
    EXPECT_EQ(run->run_fields().task.armed, 0);
    EXPECT_EQ(run->run_fields().task.period, TASK_RESTING_PERIOD);
    EXPECT_EQ(run->run_fields().task.registered, 0);
  }
}

// Where the dispatcher would never end a run, run_for returns at once.
TEST_F(TaskServiceTest, RunForThatCannotEndReturnsAtOnce) {
  // Fills all ten slots, so the run below cannot get one and nothing would ever count it down.
  std::vector<std::unique_ptr<CountingTask>> holders;
  for (int i = 0; i < 10; ++i) {
    holders.push_back(make<CountingTask>());
    ASSERT_EQ(task_register(*holders.back()), TIMER_OK);
  }
  auto run = make<CountingRun>();
  const uint64_t start = machine().clock.now();
  // The result is the one for a task without a slot, not the TIMER_NO_TASK_SLOT that task_register
  // gives when the table is full.
  EXPECT_EQ(run_for(*run, 18), TIMER_TASK_NOT_REGISTERED);
  // 100,000 ns is far less than one tick of about 55 ms, so the run cannot have waited for even
  // one.
  EXPECT_LT(machine().clock.now() - start, 100'000u);
  EXPECT_EQ(run->units, 0u);
  EXPECT_EQ(run->run_fields().running, 0);
  EXPECT_EQ(run->run_fields().task.armed, 0);
  EXPECT_EQ(run->run_fields().task.period, TASK_RESTING_PERIOD);
  // Destroying the holders frees their slots, so the next run fails for want of the stack alone.
  holders.clear();

  interrupt_stack_free();  // the handler refuses the dispatcher now
  EXPECT_EQ(run_for(*run, 18), TIMER_OK);
  EXPECT_EQ(run->units, 0u);
  // Still measured from the first start, so the limit covers both runs.
  EXPECT_LT(machine().clock.now() - start, 200'000u);
}

TEST_F(TaskServiceTest, DelayTicksOf54LastsAboutThreeSeconds) {
  const uint64_t start = machine().clock.now();
  delay_ticks(54);
  const double seconds = double(machine().clock.now() - start) / 1e9;
  EXPECT_GE(seconds, 53 * tick_ns() / 1e9);
  EXPECT_LE(seconds, 54 * tick_ns() / 1e9 + 0.001);
  // A tick is 65536 PIT pulses, about 54.9 ms: 54 of them last 2.966 s and 53 last 2.911 s, both
  // within the tolerance.
  EXPECT_NEAR(seconds, 2.97, 0.06);
}

TEST_F(TaskServiceTest, StopLeavesCountModeAndNoTable) {
  task_service_stop();
  EXPECT_EQ(timer_mode(), TIMER_COUNT_MODE);
  // The timer stays hooked; only the dispatcher and its table are gone, and the vector is back at
  // the counting entry.
  EXPECT_EQ(vector8(), timer_entry(TIMER_COUNT_MODE));
  EXPECT_TRUE(task_service().table.is_null());
  auto task = make<CountingTask>();
  EXPECT_EQ(task_register(*task), TIMER_NO_TASK_SLOT);
  EXPECT_EQ(timer_service().mask_depth, 0);
}

// Does not call timing_start, so each test makes the first task_service_start itself.
class TaskServiceStart : public kvtest::TimerTest {};

TEST_F(TaskServiceStart, WithoutMemorySetsNoTableAndNoDispatcher) {
  // Takes the largest free block, which leaves no room for the slot table.
  const pc::FarPtr hog = pc::c_runtime::farmalloc(machine().heap.largest_free());
  ASSERT_FALSE(hog.is_null());
  EXPECT_EQ(task_service_start(DEMO_TASK_SLOTS), 0);
  EXPECT_TRUE(task_service().table.is_null());
  EXPECT_TRUE(timer_service().background_callback.is_null());
  // The failing path must also undo its masking: bit 0 of the PIC's mask is IRQ 0, and left set it
  // would stop the timer.
  EXPECT_EQ(timer_service().mask_depth, 0);
  EXPECT_EQ(machine().pic.imr() & 1, 0);
  pc::c_runtime::farfree(hog);
}

TEST_F(TaskServiceStart, FreshSlotsAreFreeAndTheDispatcherIsSet) {
  ASSERT_EQ(task_service_start(3), 1);
  const TaskService& t = task_service();
  EXPECT_EQ(t.slot_count, 3);
  // Three slots of 6 bytes each.
  EXPECT_EQ(uint32_t{t.table_block.size}, 18u);
  EXPECT_EQ(t.table, t.table_block.window);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(machine().mem.read16(t.table.plus(uint32_t(i) * 6)), 0);
  EXPECT_EQ(timer_service().background_callback, t.dispatcher);
  // Stopped by hand, because this fixture has no TearDown of its own to do it.
  task_service_stop();
}

}  // namespace
