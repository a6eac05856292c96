// The demo's timing brought up and taken down: ten task slots, the 10000-byte
// interrupt stack, vector 8 taken over, dispatch mode; and back again in the
// order every way out of the demo uses (count mode, stack, slots, vector 8
// and the standard rate).
#pragma once

#include <cstdint>

namespace demo {

// 1 when the slot table and the interrupt stack were both allocated, so
// that the handler dispatches timed tasks; 0 when either failed (the service
// is hooked all the same, and timing_stop takes it down).
uint16_t timing_start();
void timing_stop();

}  // namespace demo
