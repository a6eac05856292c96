// The one emulated clock, in nanoseconds, and the events scheduled on it.
//
// Nothing else moves time: costs advance it (Cpu), and whenever it passes the
// earliest due event, the events fire in time order (ties in the order of
// EventSource), and after each the CPU gets the chance to take a pending
// interrupt, as it does between two instructions. An event fires at the first instruction
// boundary at or after its time; its device computes everything from its own
// exact schedule, so lateness never accumulates into drift.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

#include "pc/wiring.h"

namespace pc {

inline constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();
inline constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

enum class EventSource : uint8_t { PIT, RETRACE, KEYBOARD, COUNT };

class Clock {
 public:
  using Handler = std::function<void(uint64_t due_ns)>;
  using AfterEvents = std::function<void()>;

  uint64_t now() const { return now_; }
  uint64_t next_event() const { return next_; }

  // The hot path: every cost goes through here.
  void advance(uint64_t ns) {
    now_ += ns;
    if (now_ >= next_) run_due();
  }
  void advance_to(uint64_t t) {
    if (t > now_) now_ = t;
    if (now_ >= next_) run_due();
  }

  void set_handler(EventSource source, Handler handler);
  void set_after_events(AfterEvents after) { after_events_ = std::move(after); }
  void schedule(EventSource source, uint64_t at_ns);  // replaces that source's event
  void cancel(EventSource source) { schedule(source, NEVER); }
  uint64_t scheduled(EventSource source) const { return due_[size_t(source)]; }

 private:
  void run_due();
  void recompute_next();

  uint64_t now_ = 0;
  uint64_t next_ = NEVER;
  std::array<uint64_t, size_t(EventSource::COUNT)> due_{NEVER, NEVER, NEVER};
  Wired<std::array<Handler, size_t(EventSource::COUNT)>> handlers_;
  Wired<AfterEvents> after_events_;
  int depth_ = 0;
};

}  // namespace pc
