#include "pc/routines.h"

#include "pc/far_ptr.h"
#include "pc/memory.h"

namespace pc {

uint16_t Routines::add(NativeRoutine routine) {
  dynamic_.push_back(std::move(routine));
  return uint16_t(FIRST_DYNAMIC_ROUTINE + dynamic_.size() - 1);
}

void Routines::set(uint16_t id, NativeRoutine routine) {
  if (id < FIRST_DYNAMIC_ROUTINE) {
    fixed_[id] = std::move(routine);
    return;
  }
  const size_t i = id - FIRST_DYNAMIC_ROUTINE;
  if (dynamic_.size() <= i) dynamic_.resize(i + 1);
  dynamic_[i] = std::move(routine);
}

void Routines::remove(uint16_t id) {
  if (id < FIRST_DYNAMIC_ROUTINE) fixed_.erase(id);
  else if (size_t(id - FIRST_DYNAMIC_ROUTINE) < dynamic_.size())
    dynamic_[id - FIRST_DYNAMIC_ROUTINE] = nullptr;
}

Routines& Routines::operator=(const Routines& other) {
  std::erase_if(fixed_, [&](const auto& entry) { return !other.fixed_.contains(entry.first); });
  for (const auto& [id, routine] : other.fixed_)
    if (!fixed_[id] || !routine) fixed_[id] = routine;
  dynamic_.resize(other.dynamic_.size());
  for (size_t i = 0; i < dynamic_.size(); ++i)
    if (!dynamic_[i] || !other.dynamic_[i]) dynamic_[i] = other.dynamic_[i];
  return *this;
}

void Routines::write_stub(std::span<uint8_t> out, uint16_t id, StubReturn ret) {
  if (out.size() < STUB_SIZE) return;
  out[0] = STUB_MARKER_0;
  out[1] = STUB_MARKER_1;
  out[2] = uint8_t(id);
  out[3] = uint8_t(id >> 8);
  out[4] = uint8_t(ret);
}

std::optional<uint16_t> Routines::stub_id(Memory& mem, FarPtr p) {
  const uint32_t a = p.linear();
  if (uint64_t(a) + STUB_SIZE > MEMORY_SIZE) return std::nullopt;
  const uint8_t* b = mem.raw() + a;
  if (b[0] != STUB_MARKER_0 || b[1] != STUB_MARKER_1) return std::nullopt;
  return uint16_t(b[2] | b[3] << 8);
}

}  // namespace pc
