/*
 * Brings the task and timer services up for dispatching and takes them down again.
 */
#include "demo/timing.h"

#include "demo/task_service.h"
#include "demo/timer_service.h"

namespace demo {

uint16_t timing_start() {
  const uint16_t tasks_ready = task_service_start(DEMO_TASK_SLOTS);
  const uint16_t stack_result = interrupt_stack_alloc(INTERRUPT_STACK_BYTES);
  timer_hook();
  timer_set_mode(TIMER_DISPATCH_MODE);
  return tasks_ready && stack_result == TIMER_OK;
}

void timing_stop() {
  // Count mode comes first so that ticks stop dispatching tasks before their stack is freed.
  timer_set_mode(TIMER_COUNT_MODE);
  interrupt_stack_free();
  task_service_stop();
  timer_unhook();
}

}  // namespace demo
