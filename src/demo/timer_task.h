// Timed tasks: objects that the background dispatcher counts down, in
// background ticks of about 1/18.2 s.
//
// A task is a C++ object with real virtual operations; its fields live in a
// record on the far heap, laid out as the program lays them out, so the
// slot table holds a real far pointer to it. The dispatcher reads and writes
// the fields through that pointer and finds the object behind it (for
// on_expire) in a registry of the machine's live tasks, keyed by the
// record's address. A pointer that names no live task is a machine fault.
//
// Tasks are made with new_task<T>() (null when the far heap has no room for
// the record) and destroyed through the virtual destructor, which gives up
// the task's slot first, so that no slot is left pointing at freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "pc/c_runtime.h"
#include "pc/far_ptr.h"
#include "pc/machine.h"

namespace demo {

#pragma pack(push, 1)
struct TimerTaskRecord {
  uint16_t armed;       // 1: the dispatcher counts this task down
  uint16_t period;      // countdown start value
  uint16_t countdown;   // ticks left until expiry
  uint16_t registered;  // 1 while the task holds a slot
  uint16_t handle;      // slot index + 1; 0: none
};
struct TimedRunRecord {
  TimerTaskRecord task;
  uint16_t running;   // 1 while run_for waits for this task
  uint32_t deadline;  // end of a run in count mode, as a tick_count value
};
#pragma pack(pop)

// The period of a task that is not running.
inline constexpr uint16_t TASK_RESTING_PERIOD = 10000;

class TimerTask {
 public:
  using Record = TimerTaskRecord;
  // `address`: far memory of Record's size that the task owns from now on.
  explicit TimerTask(pc::FarPtr address);
  virtual ~TimerTask();
  TimerTask(const TimerTask&) = delete;
  TimerTask& operator=(const TimerTask&) = delete;

  virtual void on_expire() {}

  pc::FarPtr address() const { return record_; }
  TimerTaskRecord& task_fields() const { return record<TimerTaskRecord>(); }

 protected:
  template <class R>
  R& record() const {
    return *pc::machine().mem.object<R>(record_);
  }

 private:
  pc::FarPtr record_;
};

class TimedRun : public TimerTask {
 public:
  using Record = TimedRunRecord;
  explicit TimedRun(pc::FarPtr address);

  void on_expire() override;  // ends the run: running 0, period 10000, not armed
  virtual void work();        // one unit of the run's loop: nothing to do but wait

  TimedRunRecord& run_fields() const { return record<TimedRunRecord>(); }
};

// A task with its record allocated from the far heap; null when there is no room.
template <class Task, class... Args>
std::unique_ptr<Task> new_task(Args&&... args) {
  const pc::FarPtr record = pc::c_runtime::farmalloc(sizeof(typename Task::Record));
  if (record.is_null()) return nullptr;
  return std::make_unique<Task>(record, std::forward<Args>(args)...);
}

// The live task whose record is at `address`, or null.
TimerTask* task_at(pc::FarPtr address);

}  // namespace demo
