/*
 * Wall time counted from the clock's creation on the steady clock, which system time changes never
 * move; past deadlines return at once.
 */
#include "host/viewer_clock.h"

#include <thread>

namespace host {

int64_t WallClock::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              origin_)
      .count();
}

void WallClock::sleep_until(int64_t ns) {
  const int64_t ahead = ns - now_ns();
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
}

}  // namespace host
