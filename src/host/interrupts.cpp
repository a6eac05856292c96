#include "host/interrupts.h"

#include <signal.h>

#include <initializer_list>

namespace host {

namespace {

volatile sig_atomic_t caught = 0;

void note(int signal) { caught = signal; }

}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  // Interrupted host calls go on; the run stops where it checks.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int interrupt_signal() { return caught; }

}  // namespace host
