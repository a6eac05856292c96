#include "gfx/graphics_state.h"

#include "pc/machine.h"

namespace gfx {
namespace {

struct StateHome {
  pc::FarPtr record;
};

// The record placed in the static data, at the first use; out of line, so
// that what every call does stays small enough to be inlined.
[[gnu::noinline]] pc::FarPtr place_record(pc::Machine& m, StateHome& home) {
  home.record = m.static_data(sizeof(GraphicsState));
  m.mem.object<GraphicsState>(home.record)->target = TARGET_SCREEN;
  return home.record;
}

// The record's address on machine m.
pc::FarPtr record_on(pc::Machine& m) {
  auto& home = m.program_state<StateHome>();
  if (home.record.is_null()) [[unlikely]] return place_record(m, home);
  return home.record;
}

}  // namespace

pc::FarPtr graphics_state_pointer() { return record_on(pc::machine()); }

GraphicsState& graphics_state() {
  pc::Machine& m = pc::machine();
  return *m.mem.object<GraphicsState>(record_on(m));
}

}  // namespace gfx
