#include "gfx/graphics_state.h"

#include "pc/machine.h"

namespace gfx {
namespace {

struct StateHome {
  pc::FarPtr record;
};

}  // namespace

pc::FarPtr graphics_state_pointer() {
  auto& home = pc::machine().program_state<StateHome>();
  if (home.record.is_null()) {
    home.record = pc::machine().static_data(sizeof(GraphicsState));
    pc::machine().mem.object<GraphicsState>(home.record)->target = TARGET_SCREEN;
  }
  return home.record;
}

GraphicsState& graphics_state() {
  return *pc::machine().mem.object<GraphicsState>(graphics_state_pointer());
}

}  // namespace gfx
