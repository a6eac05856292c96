// The task service: a fixed table of task slots on the background slot of
// the timer service, counted down by the dispatcher at about 18.2 Hz, and
// the timed runs built on it.
//
// The slot table is one conventional MemoryBlock of 6-byte slots (state,
// far pointer to the task). The foreground changes it only between
// irq0_mask_push and irq0_mask_pop.
//
// Where the original would wait forever, run_for ends at once instead: a
// run in dispatch mode whose task got no slot, or whose dispatcher cannot
// run (no table, no interrupt stack, the service not hooked, another
// background callback), and a run in count mode while the service is not
// hooked. Such a run returns the result of task_unregister, 199 when the
// task got no slot.
#pragma once

#include <cstdint>

#include "demo/timer_task.h"
#include "pc/far_ptr.h"
#include "storage/memory_block.h"

namespace demo {

inline constexpr uint16_t DEMO_TASK_SLOTS = 10;

#pragma pack(push, 1)
struct TaskSlot {
  uint16_t state;   // 0 free, 1 in use
  pc::FarPtr task;  // the registered task's record; kept when the slot is freed
};
#pragma pack(pop)
static_assert(sizeof(TaskSlot) == 6);

// The service's record, 0 at power-on. The service exists while a table does.
struct TaskService {
  uint16_t slot_count;
  storage::MemoryBlock table_block;
  pc::FarPtr table;       // slot 0; null while no table exists
  pc::FarPtr dispatcher;  // task_dispatch as a far routine, placed on first start
};

TaskService& task_service();

// 1, or 0 when the slot table could not be allocated (then no dispatcher is set).
[[nodiscard]] uint16_t task_service_start(uint16_t slot_count);
void task_service_stop();

[[nodiscard]] uint16_t task_register(TimerTask& task);  // 0 or 198
uint16_t task_unregister(TimerTask& task);              // 0 or 199

// Calls work until the task expires after `ticks` background ticks; the
// result of task_unregister.
uint16_t run_for(TimedRun& task, uint16_t ticks);
// A delay in background ticks (54: about 3 s); nothing when no task can be made.
void delay_ticks(uint16_t ticks);

}  // namespace demo
