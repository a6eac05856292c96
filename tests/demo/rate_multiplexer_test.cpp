// The multiplexer of the timer service: result codes, the client ids and
// divisors it keeps, and the PIT rate it programs.
#include <vector>

#include "demo/timer_service.h"
#include "timer_fixture.h"

namespace {

using namespace demo;

// The multiplexer's fields, comparable as a whole.
struct Mux {
  uint16_t state, primary_id, secondary_id, primary_divisor, secondary_divisor;
  uint16_t secondary_reload, secondary_countdown, background_reload, background_countdown;
  uint32_t primary_callback, secondary_callback;
  friend bool operator==(const Mux&, const Mux&) = default;
};

// Takes a copy of the live service, so a later call cannot alter it. The far pointers are
// flattened to 32-bit values, which lets the defaulted comparison cover them.
Mux mux() {
  const TimerService& s = timer_service();
  return {s.state,
          s.primary_id,
          s.secondary_id,
          s.primary_divisor,
          s.secondary_divisor,
          s.secondary_reload,
          s.secondary_countdown,
          s.background_reload,
          s.background_countdown,
          s.primary_callback.as_dword(),
          s.secondary_callback.as_dword()};
}

class RateMultiplexer : public kvtest::TimerTest {
 protected:
  // Makes callbacks on demand up to index n and keeps them, so the same n gives the same far
  // pointer for the whole test and can be compared with what the service stored.
  pc::FarPtr client(int n) {
    while (int(clients_.size()) <= n) clients_.push_back(callback([] {}));
    return clients_[n];
  }
  uint32_t pit_divisor() { return machine().pit.divisor(); }

 private:
  std::vector<pc::FarPtr> clients_;
};

enum class Op { ACQUIRE, RELEASE };

struct ResultCase {
  const char* name;
  std::vector<uint16_t> before;  // divisors acquired first, in order
  int forced_state;              // -1: as left by `before`
  Op op;
  uint16_t argument;  // divisor, or the id to release
  uint16_t expected;
};

// The rows also fix which check wins: with two clients, divisor 0 gives TIMER_CLIENTS_FULL, not
// TIMER_ZERO_DIVISOR.
const ResultCase RESULT_CASES[] = {
    {"first client", {}, -1, Op::ACQUIRE, 786, 1},
    {"faster second client", {1000}, -1, Op::ACQUIRE, 100, 2},
    {"slower second client", {100}, -1, Op::ACQUIRE, 1000, 2},
    {"equal second client", {100}, -1, Op::ACQUIRE, 100, 2},
    {"divisor 0 without a client", {}, -1, Op::ACQUIRE, 0, TIMER_ZERO_DIVISOR},
    {"divisor 0 with one client", {100}, -1, Op::ACQUIRE, 0, TIMER_ZERO_DIVISOR},
    {"third client", {100, 1000}, -1, Op::ACQUIRE, 50, TIMER_CLIENTS_FULL},
    {"divisor 0 with two clients", {100, 1000}, -1, Op::ACQUIRE, 0, TIMER_CLIENTS_FULL},
    {"acquire in a bad state", {}, 3, Op::ACQUIRE, 100, TIMER_BAD_STATE},
    {"release without a client", {}, -1, Op::RELEASE, 1, TIMER_NO_CLIENT},
    {"release the only client", {100}, -1, Op::RELEASE, 1, TIMER_OK},
    {"release an unknown id, one client", {100}, -1, Op::RELEASE, 2, TIMER_UNKNOWN_CLIENT},
    {"release an unknown id, two clients", {100, 1000}, -1, Op::RELEASE, 3, TIMER_UNKNOWN_CLIENT},
    {"release id 0, two clients", {100, 1000}, -1, Op::RELEASE, 0, TIMER_UNKNOWN_CLIENT},
    {"release in a bad state", {}, 7, Op::RELEASE, 1, TIMER_BAD_STATE},
};

TEST_F(RateMultiplexer, EveryResultCodeAndErrorsChangeNothing) {
  for (const ResultCase& c : RESULT_CASES) {
    SCOPED_TRACE(c.name);
    // All rows share one machine, so the service and the PIT are both put back first; otherwise
    // clients and rate would carry over from the previous row.
    timer_service() = {};
    pit_set_divisor(0);
    // A successful acquire returns the client's id, 1 or 2, so anything from 3 up means the row's
    // setup failed.
    for (size_t i = 0; i < c.before.size(); ++i)
      ASSERT_LT(rate_acquire(client(int(i)), c.before[i]), 3);
    if (c.forced_state >= 0) timer_service().state = uint16_t(c.forced_state);
    const Mux before = mux();
    const uint32_t divisor_before = pit_divisor();

    // Index 9 is used by no client of the setup, so a refused acquire that still stored its
    // callback would show up in the comparison below.
    const uint16_t result =
        c.op == Op::ACQUIRE ? rate_acquire(client(9), c.argument) : rate_release(c.argument);
    EXPECT_EQ(result, c.expected);
    // Separates errors from ids and TIMER_OK by value. A new error code below TIMER_UNKNOWN_CLIENT
    // would slip past these checks.
    if (result >= TIMER_UNKNOWN_CLIENT) {
      EXPECT_TRUE(mux() == before) << "an error changed the multiplexer";
      EXPECT_EQ(pit_divisor(), divisor_before);
    }
    EXPECT_TRUE(machine().cpu.interrupts_enabled());
  }
}

TEST_F(RateMultiplexer, FirstClientSetsTheRate) {
  ASSERT_EQ(rate_acquire(client(0), 786), 1);
  const TimerService& s = timer_service();
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.primary_divisor, 786);
  EXPECT_EQ(s.background_reload, 65535 / 786 - 1);  // 82: a background step every 83 ticks
  EXPECT_EQ(s.primary_callback, client(0));
  EXPECT_EQ(pit_divisor(), 786u);

  ASSERT_EQ(rate_release(1), TIMER_OK);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.primary_id, 0);
  EXPECT_EQ(s.primary_divisor, 0);
  EXPECT_TRUE(s.primary_callback.is_null());
  // The PIT treats a divisor of 0 as 65536, its slowest rate, which is what remains without a
  // client.
  EXPECT_EQ(pit_divisor(), 65536u);
}

TEST_F(RateMultiplexer, FasterClientArrivesAndLeaves) {
  ASSERT_EQ(rate_acquire(client(0), 1000), 1);
  // Planted values that neither 0 nor a reload would match, so a countdown that was kept can be
  // told from one that was restarted.
  timer_service().background_countdown = 7;
  timer_service().secondary_countdown = 3;
  ASSERT_EQ(rate_acquire(client(1), 100), 2);
  const TimerService& s = timer_service();
  EXPECT_EQ(s.state, 2);
  // An id stays with its client while the roles move: the newcomer is primary under id 2, and the
  // first client becomes secondary but is still id 1.
  EXPECT_EQ(s.primary_id, 2);
  EXPECT_EQ(s.secondary_id, 1);
  EXPECT_EQ(s.primary_callback, client(1));
  EXPECT_EQ(s.secondary_callback, client(0));
  EXPECT_EQ(s.primary_divisor, 100);
  EXPECT_EQ(s.secondary_divisor, 1000);
  // 1000 / 100 - 1 = 9: the secondary is due on every tenth tick of the primary.
  EXPECT_EQ(s.secondary_reload, 9);
  // 65535 / 100 - 1 = 654, worked out from the new primary's divisor.
  EXPECT_EQ(s.background_reload, 654);
  EXPECT_EQ(s.background_countdown, 7) << "arrival keeps the background countdown";
  EXPECT_EQ(s.secondary_countdown, 3) << "arrival keeps the secondary countdown";
  EXPECT_EQ(pit_divisor(), 100u);

  // Releasing the primary promotes the secondary with its id, callback and divisor, and clears the
  // secondary fields.
  ASSERT_EQ(rate_release(2), TIMER_OK);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.primary_id, 1);
  EXPECT_EQ(s.primary_callback, client(0));
  EXPECT_EQ(s.primary_divisor, 1000);
  // Recomputed for the slower rate: 65535 / 1000 - 1 = 64.
  EXPECT_EQ(s.background_reload, 64);
  EXPECT_EQ(s.background_countdown, 0) << "the background countdown restarts";
  EXPECT_EQ(s.secondary_id, 0);
  EXPECT_EQ(s.secondary_divisor, 0);
  EXPECT_EQ(s.secondary_reload, 0);
  EXPECT_EQ(s.secondary_countdown, 0);
  EXPECT_TRUE(s.secondary_callback.is_null());
  EXPECT_EQ(pit_divisor(), 1000u) << "the slower client's rate is programmed again";
}

TEST_F(RateMultiplexer, SlowerClientArrivesAndLeaves) {
  ASSERT_EQ(rate_acquire(client(0), 100), 1);
  // Must survive both the arrival and the departure of the secondary, since the primary's rate
  // does not change in between.
  timer_service().background_countdown = 5;
  ASSERT_EQ(rate_acquire(client(1), 1000), 2);
  const TimerService& s = timer_service();
  EXPECT_EQ(s.primary_id, 1);
  EXPECT_EQ(s.secondary_id, 2);
  EXPECT_EQ(s.secondary_callback, client(1));
  EXPECT_EQ(s.secondary_divisor, 1000);
  // The same ratio as when the faster client came second: 1000 / 100 - 1 = 9, whatever the order
  // of arrival.
  EXPECT_EQ(s.secondary_reload, 9);
  EXPECT_EQ(pit_divisor(), 100u) << "a slower client leaves the PIT alone";

  ASSERT_EQ(rate_release(2), TIMER_OK);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.primary_id, 1);
  EXPECT_EQ(s.primary_divisor, 100);
  EXPECT_EQ(s.background_countdown, 5) << "the primary stays: nothing restarts";
  EXPECT_EQ(s.secondary_id, 0);
  EXPECT_TRUE(s.secondary_callback.is_null());
  EXPECT_EQ(pit_divisor(), 100u);
}

// With the primary holding id 2, a newcomer gets id 1 whichever way it goes.
TEST_F(RateMultiplexer, NewcomerTakesTheIdThePrimaryDoesNotHold) {
  struct Case {
    uint16_t divisor;
    uint16_t primary_id, secondary_id;
  };
  // The client that stays has divisor 1000 and id 2. A newcomer at 50 is faster and becomes
  // primary as id 1, pushing id 2 to secondary; at 5000 it is slower and becomes secondary, again
  // as id 1.
  const Case cases[] = {{50, 1, 2}, {5000, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    timer_service() = {};
    ASSERT_EQ(rate_acquire(client(0), 100), 1);
    ASSERT_EQ(rate_acquire(client(1), 1000), 2);
    ASSERT_EQ(rate_release(1), TIMER_OK);  // the faster one leaves: client 1 is primary with id 2
    ASSERT_EQ(timer_service().primary_id, 2);
    EXPECT_EQ(rate_acquire(client(2), c.divisor), 1);
    EXPECT_EQ(timer_service().primary_id, c.primary_id);
    EXPECT_EQ(timer_service().secondary_id, c.secondary_id);
  }
}

// The multiplexer restores the interrupt flag as it found it.
TEST_F(RateMultiplexer, KeepsACallersCli) {
  // With interrupts already off, acquire and release must not end with a plain sti, which would
  // open the caller's critical section early.
  machine().cpu.cli();
  ASSERT_EQ(rate_acquire(client(0), 100), 1);
  EXPECT_FALSE(machine().cpu.interrupts_enabled());
  ASSERT_EQ(rate_release(1), TIMER_OK);
  EXPECT_FALSE(machine().cpu.interrupts_enabled());
  // Turned on again by hand, because the calls above rightly left the flag clear.
  machine().cpu.sti();
}

}  // namespace
