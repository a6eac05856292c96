// A device's wiring: what building the machine connects it to (the other
// devices, handlers that call back into them) and views into its own
// buffers. Machine::copy_state_from copies one machine's state into another
// of the same build by assigning device to device; wiring keeps its own
// value in that assignment, so every other member is state and comes across.
#pragma once

#include <utility>

namespace pc {

// A reference to another part of the same machine.
template <class T>
class Link {
 public:
  explicit Link(T& target) : target_(&target) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) { return *this; }

  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }

 private:
  T* target_;
};

// A value set as the machine is built (or rebuilt at each use).
template <class T>
class Wired {
 public:
  Wired() = default;
  Wired(const Wired&) = delete;
  Wired& operator=(const Wired&) { return *this; }
  Wired& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

}  // namespace pc
