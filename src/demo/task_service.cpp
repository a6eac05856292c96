#include "demo/task_service.h"

#include <cstdio>
#include <tuple>

#include "demo/timer_service.h"
#include "pc/machine.h"

namespace demo {

namespace {

constexpr uint16_t SLOT_FREE = 0;
constexpr uint16_t SLOT_IN_USE = 1;

// One slot of the dispatcher's loop on a 486: the state and armed tests
// through a far pointer, the decrement and the loop control.
constexpr uint64_t DISPATCH_SLOT_CYCLES = 14;
// Saving and restoring every register, loading DS, the loop set-up.
constexpr uint64_t DISPATCH_ENTRY_CYCLES = 40;

TaskSlot* slot(const TaskService& t, uint16_t index) {
  return pc::machine().mem.object<TaskSlot>(t.table.plus(uint32_t(index) * sizeof(TaskSlot)));
}

// The background callback, on the interrupt stack.
void task_dispatch() {
  const TaskService& t = task_service();
  if (t.table.is_null()) return;  // no table: nothing to count down
  pc::Machine& m = pc::machine();
  m.cpu.spend_cycles(DISPATCH_ENTRY_CYCLES);
  for (uint16_t i = 0; i < t.slot_count; ++i) {
    m.cpu.spend_cycles(DISPATCH_SLOT_CYCLES);
    const TaskSlot* s = slot(t, i);
    if (!s || s->state != SLOT_IN_USE) continue;
    TimerTaskRecord* fields = m.mem.object<TimerTaskRecord>(s->task);
    if (!fields || fields->armed != 1) continue;
    if (--fields->countdown != 0) continue;
    TimerTask* task = task_at(s->task);
    if (!task) {
      char message[64];
      std::snprintf(message, sizeof message, "task slot %u points at %04X:%04X, where no task is",
                    unsigned(i), s->task.seg, s->task.off);
      m.faults.raise(message);
      continue;
    }
    task->on_expire();
    fields->countdown = fields->period;  // read after on_expire, which may change it
  }
}

pc::FarPtr dispatcher(TaskService& t) {
  if (t.dispatcher.is_null())
    t.dispatcher = pc::machine().add_program_routine(
        [](pc::Regs&, std::span<const uint16_t>) { task_dispatch(); });
  return t.dispatcher;
}

// Whether the background slot counts registered tasks down now.
bool dispatch_runs(const TaskService& t) {
  return !t.table.is_null() && timer_callbacks_run() &&
         timer_service().background_callback == t.dispatcher;
}

}  // namespace

TaskService& task_service() { return pc::machine().program_state<TaskService>(); }

uint16_t task_service_start(uint16_t slot_count) {
  TaskService& t = task_service();
  irq0_mask_push();
  t.slot_count = slot_count;
  if (!storage::block_alloc(t.table_block, uint32_t(slot_count) * sizeof(TaskSlot),
                            storage::MEM_CONVENTIONAL)) {
    irq0_mask_pop();
    return 0;
  }
  std::ignore = storage::block_map(t.table_block, 0);  // conventional: nothing to map
  t.table = t.table_block.window;
  for (uint16_t i = 0; i < slot_count; ++i) slot(t, i)->state = SLOT_FREE;
  set_background_callback(dispatcher(t));
  irq0_mask_pop();
  return 1;
}

void task_service_stop() {
  TaskService& t = task_service();
  irq0_mask_push();
  timer_set_mode(TIMER_COUNT_MODE);
  t.table = {};
  storage::block_free(t.table_block);
  irq0_mask_pop();
  t.slot_count = 0;
}

uint16_t task_register(TimerTask& task) {
  const TaskService& t = task_service();
  irq0_mask_push();
  for (uint16_t i = 0; !t.table.is_null() && i < t.slot_count; ++i) {
    TaskSlot* s = slot(t, i);
    if (s->state != SLOT_FREE) continue;
    s->state = SLOT_IN_USE;
    s->task = task.address();
    TimerTaskRecord& fields = task.task_fields();
    fields.handle = uint16_t(i + 1);
    fields.registered = 1;
    fields.countdown = fields.period;
    irq0_mask_pop();
    return TIMER_OK;
  }
  irq0_mask_pop();
  return TIMER_NO_TASK_SLOT;
}

uint16_t task_unregister(TimerTask& task) {
  const TaskService& t = task_service();
  TimerTaskRecord& fields = task.task_fields();
  irq0_mask_push();
  // The slot the handle names must exist and hold this very task.
  TaskSlot* s = fields.handle != 0 && fields.handle <= t.slot_count && !t.table.is_null()
                    ? slot(t, uint16_t(fields.handle - 1))
                    : nullptr;
  if (!s || s->state == SLOT_FREE || s->task != task.address()) {
    irq0_mask_pop();
    return TIMER_TASK_NOT_REGISTERED;
  }
  s->state = SLOT_FREE;
  fields.registered = 0;
  fields.handle = 0;
  irq0_mask_pop();
  return TIMER_OK;
}

uint16_t run_for(TimedRun& task, uint16_t ticks) {
  TimedRunRecord& r = task.run_fields();
  r.task.period = ticks;
  r.running = 1;
  const bool has_slot = task_register(task) == TIMER_OK;
  r.task.armed = 1;
  if (timer_mode() == TIMER_DISPATCH_MODE) {
    if (has_slot && dispatch_runs(task_service())) {
      // The test comes first: on_expire in the interrupt ends the loop.
      while (r.running == 1) task.work();
    } else {
      r.running = 0;  // the dispatcher would never end this run
      r.task.period = TASK_RESTING_PERIOD;
      r.task.armed = 0;
    }
  } else {
    r.deadline = tick_count() + ticks;
    if (timer_service().hooked)
      while (tick_count() < r.deadline) task.work();
    r.task.period = TASK_RESTING_PERIOD;
    r.task.armed = 0;
  }
  return task_unregister(task);
}

void delay_ticks(uint16_t ticks) {
  if (auto run = new_task<TimedRun>()) run_for(*run, ticks);
}

}  // namespace demo
