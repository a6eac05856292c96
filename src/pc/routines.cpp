#include "pc/routines.h"

#include "pc/far_ptr.h"
#include "pc/memory.h"

namespace pc {

uint16_t Routines::add(NativeRoutine routine) {
  const uint16_t id = next_dynamic_++;
  set(id, std::move(routine));
  return id;
}

void Routines::set(uint16_t id, NativeRoutine routine) {
  if (table_.size() <= id) table_.resize(size_t(id) + 1);
  table_[id] = std::move(routine);
}

void Routines::remove(uint16_t id) {
  if (id < table_.size()) table_[id] = nullptr;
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
