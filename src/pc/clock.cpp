#include "pc/clock.h"

namespace pc {

void Clock::set_handler(EventSource source, Handler handler) {
  (*handlers_)[size_t(source)] = std::move(handler);
}

void Clock::schedule(EventSource source, uint64_t at_ns) {
  due_[size_t(source)] = at_ns;
  recompute_next();
}

void Clock::recompute_next() {
  next_ = NEVER;
  for (uint64_t t : due_) next_ = t < next_ ? t : next_;
}

void Clock::run_due() {
  // After each event the CPU may take an interrupt, so that a long cost
  // loses none of the timer's requests. Re-entered when an interrupt service
  // spends time: it fires the events that fall due meanwhile and leaves the
  // interrupts to the outermost level (the PIC would not pass a second IRQ0
  // before its EOI anyway).
  ++depth_;
  while (now_ >= next_) {
    size_t first = 0;
    for (size_t i = 1; i < due_.size(); ++i)
      if (due_[i] < due_[first]) first = i;
    const uint64_t due = due_[first];
    due_[first] = NEVER;
    recompute_next();
    if ((*handlers_)[first]) (*handlers_)[first](due);
    if (depth_ == 1 && *after_events_) (*after_events_)();
  }
  --depth_;
}

}  // namespace pc
