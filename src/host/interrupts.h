// SIGINT and SIGTERM during a run (Ctrl+C, a stop of the service manager):
// the run stops at the next retrace, the outputs are completed as at any
// end (a recording holds whole frames only, an encoder finalises its file),
// one line says where the run stopped, and kvdemo exits with 128 + the
// signal. A second signal ends the process at once, as if none were caught.
#pragma once

namespace host {

void catch_interrupts();
// The signal that came, 0 while none has.
int interrupt_signal();

}  // namespace host
