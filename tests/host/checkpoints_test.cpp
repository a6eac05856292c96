// The player's checkpoints: a machine resumed from a copy taken at the start
// of any scene runs to the very end the presentation reaches from power-on,
// and taking the copies changes nothing of the run they are taken from.
#include "host/checkpoints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo/run_demo.h"
#include "pc/machine.h"
#include "pc/profile.h"
#include "scenes/scene_table.h"

namespace host {
namespace {

// Where a run ended: time, timeline, memory, the screen, the program's text.
struct End {
  uint64_t ns = 0;
  std::string timeline;
  size_t memory = 0, screen = 0;
  std::string text;
  uint16_t result = 0;
  bool operator==(const End&) const = default;
};

End end_of(pc::Machine& m, std::string text, uint16_t result) {
  End e{.ns = m.clock.now(), .text = std::move(text), .result = result};
  for (const pc::Mark& mark : m.timeline.marks())
    e.timeline += pc::Timeline::format_line(mark) + "\n";
  e.memory =
      std::hash<std::string_view>{}({reinterpret_cast<const char*>(m.mem.raw()), pc::MEMORY_SIZE});
  const pc::Frame& f = m.vga.build_frame();
  e.screen = std::hash<std::string_view>{}(
      {reinterpret_cast<const char*>(f.pixels.data()), f.pixels.size()});
  return e;
}

// Keeps the program's text; with a store, a checkpoint at each of the program's.
class Recorder : public CheckpointTaker {
 public:
  explicit Recorder(Checkpoints& store) : CheckpointTaker(store) {}
  void write_stdout(std::string_view s) override {
    CheckpointTaker::write_stdout(s);
    text += s;
  }
  std::string text;
};

class CheckpointsOnThePresentation : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(KV_BINARY_DIR) / "kvdemo.vol"))
      GTEST_SKIP() << "kvdemo.vol is not built";
    profile_ = pc::find_profile(GetParam());
  }

  End straight_run(Checkpoints& store) {
    Recorder host(store);
    auto m = build_machine({.profile = profile_, .c_drive = KV_BINARY_DIR, .host = &host});
    const uint16_t result = demo::run_demo(scenes::scene_table());
    return end_of(*m, host.text, result);
  }

  const pc::Profile* profile_ = nullptr;
};

TEST_P(CheckpointsOnThePresentation, EveryCheckpointResumesToTheStraightRunsEnd) {
  Checkpoints none;
  const End plain = straight_run(none);
  none = {};
  Checkpoints store;
  EXPECT_EQ(straight_run(store), plain) << "taking the copies changed the run";
  ASSERT_EQ(store.kept().size(), 10u);

  for (const Checkpoint& c : store.kept()) {
    SCOPED_TRACE("resumed before scene " + std::to_string(c.scene));
    EXPECT_EQ(c.machine->clock.now(), c.ns);
    Checkpoints unused;
    Recorder host(unused);
    auto m = store.resume(c, &host);
    const uint16_t result = demo::resume_demo(scenes::scene_table());
    EXPECT_EQ(end_of(*m, plain.text.substr(0, c.text_seen) + host.text, result), plain);
    // The copy itself stays as it was taken, for the next seek.
    EXPECT_EQ(c.machine->clock.now(), c.ns);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CheckpointsOnThePresentation,
                         testing::Values("486dx2-66", "386dx-40"));

}  // namespace
}  // namespace host
