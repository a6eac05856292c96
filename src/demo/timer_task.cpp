#include "demo/timer_task.h"

#include <map>

#include "demo/task_service.h"
#include "pc/invariant.h"

namespace demo {

namespace {

// The machine's live tasks by the linear address of their record.
struct TaskRegistry {
  TaskRegistry() = default;
  // Tasks are host objects of the call that made them: a copy of the
  // machine is taken where none is live.
  TaskRegistry(const TaskRegistry& other) {
    KV_VERIFY(other.tasks.empty(), "no timer task is live where the machine is copied");
  }
  std::map<uint32_t, TimerTask*> tasks;
};

TaskRegistry& registry() { return pc::machine().program_state<TaskRegistry>(); }

}  // namespace

TimerTask::TimerTask(pc::FarPtr address) : record_(address) {
  registry().tasks[record_.linear()] = this;
  task_fields() = {
      .armed = 0, .period = TASK_RESTING_PERIOD, .countdown = 0, .registered = 0, .handle = 0};
}

TimerTask::~TimerTask() {
  if (task_fields().registered) task_unregister(*this);
  registry().tasks.erase(record_.linear());
  pc::c_runtime::farfree(record_);
}

TimedRun::TimedRun(pc::FarPtr address) : TimerTask(address) {
  run_fields().running = 0;
  run_fields().deadline = 0;
}

void TimedRun::on_expire() {
  TimedRunRecord& r = run_fields();
  r.running = 0;
  r.task.period = TASK_RESTING_PERIOD;
  r.task.armed = 0;
}

// The loop polls a word the interrupt writes: the CPU has nothing to do
// until the next event.
void TimedRun::work() { pc::machine().cpu.idle(); }

TimerTask* task_at(pc::FarPtr address) {
  const auto& tasks = registry().tasks;
  const auto it = tasks.find(address.linear());
  return it == tasks.end() ? nullptr : it->second;
}

}  // namespace demo
