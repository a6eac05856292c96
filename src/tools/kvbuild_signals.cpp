#include "tools/kvbuild_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "art/scratch.h"

namespace tools {

void end_cleanly_on_signals() {
  sigset_t caught;
  sigemptyset(&caught);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&caught, sig);
  // Blocked in every thread started from here on; only the waiter takes them.
  pthread_sigmask(SIG_BLOCK, &caught, nullptr);
  std::thread([caught] {
    int sig = 0;
    if (sigwait(&caught, &sig) != 0) return;
    art::end_run_now();
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }).detach();
}

}  // namespace tools
