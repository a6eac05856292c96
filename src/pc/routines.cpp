/*
 * Maps the 16-bit ids held in stubs to native routines. Ids from FIRST_DYNAMIC_ROUTINE up index
 * one vector in order of adding; lower ids live in a second vector that covers just the range used
 * so far.
 */
#include "pc/routines.h"

namespace pc {

uint16_t Routines::add(NativeRoutine routine) {
  dynamic_.push_back(std::move(routine));
  return uint16_t(FIRST_DYNAMIC_ROUTINE + dynamic_.size() - 1);
}

// Grows the range at either end: with 21h as the first id, a later 10h inserts 17 empty slots in
// front. The reference holds only until the table grows again.
NativeRoutine& Routines::fixed_slot(uint16_t id) {
  if (fixed_.empty()) fixed_first_ = id;
  if (id < fixed_first_) {
    fixed_.insert(fixed_.begin(), size_t(fixed_first_ - id), NativeRoutine());
    fixed_first_ = id;
  }
  const size_t i = id - fixed_first_;
  if (fixed_.size() <= i) fixed_.resize(i + 1);
  return fixed_[i];
}

void Routines::set(uint16_t id, NativeRoutine routine) {
  if (id < FIRST_DYNAMIC_ROUTINE) {
    fixed_slot(id) = std::move(routine);
    return;
  }
  const size_t i = id - FIRST_DYNAMIC_ROUTINE;
  if (dynamic_.size() <= i) dynamic_.resize(i + 1);
  dynamic_[i] = std::move(routine);
}

void Routines::remove(uint16_t id) {
  if (id < FIRST_DYNAMIC_ROUTINE) {
    // For an id below the range the unsigned difference wraps to a huge value, so one comparison
    // checks both ends.
    if (size_t(id) - fixed_first_ < fixed_.size()) fixed_[id - fixed_first_] = nullptr;
  } else if (size_t(id - FIRST_DYNAMIC_ROUTINE) < dynamic_.size()) {
    dynamic_[id - FIRST_DYNAMIC_ROUTINE] = nullptr;
  }
}

Routines& Routines::operator=(const Routines& other) {
  for (size_t i = 0; i < fixed_.size(); ++i)
    if (!other.find(uint16_t(fixed_first_ + i))) fixed_[i] = nullptr;
  for (size_t i = 0; i < other.fixed_.size(); ++i) {
    if (!other.fixed_[i]) continue;
    NativeRoutine& mine = fixed_slot(uint16_t(other.fixed_first_ + i));
    // Where both tables have a routine this one keeps its own, so a routine bound to its own
    // machine is not replaced by one bound to the other.
    if (!mine) mine = other.fixed_[i];
  }
  dynamic_.resize(other.dynamic_.size());
  for (size_t i = 0; i < dynamic_.size(); ++i)
    if (!dynamic_[i] || !other.dynamic_[i]) dynamic_[i] = other.dynamic_[i];
  return *this;
}

void Routines::write_stub(std::span<uint8_t> out, uint16_t id, StubReturn ret) {
  // An empty view from a faulted memory access ends here, with nothing written.
  if (out.size() < STUB_SIZE) return;
  out[0] = STUB_MARKER_0;
  out[1] = STUB_MARKER_1;
  out[2] = uint8_t(id);
  out[3] = uint8_t(id >> 8);
  out[4] = uint8_t(ret);
}

}  // namespace pc
