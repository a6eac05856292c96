// The viewer's clock: what the player paces emulated time against and what
// scripted player actions are timed on, in nanoseconds since the run began.
// It runs on while the player is paused. A headless run and the tests use
// a simulated one, where a sleep moves the clock on at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class ViewerClock {
 public:
  virtual ~ViewerClock() = default;
  virtual int64_t now_ns() = 0;
  virtual void sleep_until(int64_t ns) = 0;
};

class WallClock : public ViewerClock {
 public:
  int64_t now_ns() override;
  void sleep_until(int64_t ns) override;

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

class SimulatedClock : public ViewerClock {
 public:
  int64_t now_ns() override { return now_; }
  void sleep_until(int64_t ns) override { now_ = ns > now_ ? ns : now_; }

 private:
  int64_t now_ = 0;
};

}  // namespace host
