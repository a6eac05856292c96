// The whole demo sequence on a machine: what it prints, the order of the
// scenes and their timeline marks, the keys between scenes, and that the
// timer, the far heap and the volume are back as they were.
#include "demo/run_demo.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/speed_probe.h"
#include "demo/task_service.h"
#include "demo/timer_service.h"
#include "pc/bios.h"
#include "pc/c_runtime.h"
#include "storage/volume.h"
#include "storage/volume_format.h"
#include "timer_fixture.h"

namespace {

using namespace demo;

const std::string SPEED_LINE = "\nTest computer speed. Please wait...Ok";
const std::string CLOSING_TEXT =
    "kvdemo was written by KV Lab in the autumn of 1994."
    "\nCopyright (c) 1994 KV Lab. All rights reserved."
    "\nCall our bulletin boards for news, sources and the next release:"
    "\n  The Nowhere Node     555-0142   every night 22:00 - 06:00"
    "\n  Imaginary Harbour    555-0187   24 hours"
    "\n  Blank Map BBS        555-0163   weekends 18:00 - 08:00";

// What the scenes of a test see and do; the entries are plain functions.
struct SceneScript {
  std::array<int, 10> press{};    // keys a scene presses before it returns
  std::array<int, 10> waiting{};  // keys waiting when it started
  std::array<uint32_t, 10> factor{};
  std::vector<int> order;
};
SceneScript script;

template <int N>
uint16_t scripted_scene() {
  pc::Machine& m = pc::machine();
  script.order.push_back(N);
  script.waiting[N - 1] = int(m.keyboard.buffered());
  script.factor[N - 1] = speed_factor();
  for (int i = 0; i < script.press[N - 1]; ++i) m.keyboard.press_now(pc::keys::ESC);
  return N % 2;  // results are ignored
}

template <size_t... I>
SceneTable scripted_table(std::index_sequence<I...>) {
  SceneTable table = empty_scene_table();
  ((table[I].run = scripted_scene<int(I) + 1>), ...);
  return table;
}
SceneTable scripted_table() { return scripted_table(std::make_index_sequence<10>{}); }

class RunDemo : public kvtest::TimerTest {
 protected:
  void SetUp() override { script = {}; }  // the machine comes with run(), after the profile

  // Runs the demo and checks what must hold on every way out.
  uint16_t run() {
    pc::Machine& m = machine();
    const pc::FarPtr system_entry = vector8();
    const uint32_t heap_free = m.heap.free_bytes();
    const uint32_t ems_free = m.ems.free_pages();
    const uint16_t status = run_demo(scripted_table());
    EXPECT_EQ(vector8(), system_entry) << "vector 8 restored";
    EXPECT_EQ(m.pit.divisor(), 65536u) << "standard rate restored";
    EXPECT_EQ(m.heap.free_bytes(), heap_free) << "far heap back to its start size";
    EXPECT_EQ(m.ems.free_pages(), ems_free);
    EXPECT_EQ(m.pic.imr() & 1, 0);
    const TimerService& s = timer_service();
    EXPECT_EQ(s.hooked, 0);
    EXPECT_EQ(s.mode, TIMER_COUNT_MODE);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.mask_depth, 0);
    EXPECT_TRUE(s.stack_top.is_null()) << "interrupt stack freed";
    EXPECT_TRUE(s.stack_block.base.is_null());
    EXPECT_TRUE(task_service().table.is_null()) << "slot table freed";
    EXPECT_TRUE(task_service().table_block.base.is_null());
    EXPECT_EQ(storage::volume_mounted_count(), 0);
    EXPECT_TRUE(m.cpu.interrupts_enabled());
    return status;
  }

  std::vector<std::string> scene_marks() {
    std::vector<std::string> labels;
    uint64_t last = 0;
    for (const pc::Mark& mark : machine().timeline.marks()) {
      EXPECT_GE(mark.ns, last);
      last = mark.ns;
      if (mark.label.rfind("scene ", 0) == 0) labels.push_back(mark.label);
    }
    return labels;
  }

  void write_empty_volume() {
    storage::VolumeHeader header{};
    std::memcpy(header.signature, storage::VOLUME_SIGNATURE, sizeof header.signature);
    header.version = storage::VOLUME_VERSION;
    header.root_pos = storage::VOLUME_ROOT_POS;
    storage::DirBlock root{};
    for (storage::DirEntry& e : root.entries)
      std::memcpy(e.name, storage::FREE_ENTRY_NAME, sizeof e.name);
    std::ofstream out(drive_ / "kvdemo.vol", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&root), sizeof root);
  }
};

class RunDemoOnProfile : public RunDemo, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunDemoOnProfile, WithoutTheArchivePrintsTheFailureLineAndStopsInOrder) {
  use_profile(GetParam());
  run();
  EXPECT_EQ(stdout_text(), SPEED_LINE + "Can't open file kvdemo.vol !");
  EXPECT_TRUE(script.order.empty()) << "no scene runs";
  EXPECT_TRUE(scene_marks().empty());
  EXPECT_EQ(speed_factor(), std::string_view(GetParam()) == "386dx-40" ? 1u : 5u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RunDemoOnProfile, ::testing::Values("486dx2-66", "386dx-40"));

// Without room for the task slots or the interrupt stack the handler would
// time nothing: one line, the orderly shutdown, no speed test.
TEST_F(RunDemo, WithoutMemoryForTheTimerPrintsOneLine) {
  struct Case {
    const char* name;
    uint32_t leave_free;
  };
  const Case cases[] = {{"no slot table and no stack", 0}, {"slot table but no stack", 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.out.clear();
    const pc::FarPtr hog = pc::c_runtime::farmalloc(machine().heap.largest_free() - c.leave_free);
    ASSERT_FALSE(hog.is_null());
    run();
    EXPECT_EQ(stdout_text(), "\nNot enough memory!");
    EXPECT_EQ(speed_factor(), 0u);
    EXPECT_TRUE(script.order.empty());
    pc::c_runtime::farfree(hog);
  }
}

TEST_F(RunDemo, EmptyVolumePlaysTenScenesAndPrintsTheClosingText) {
  write_empty_volume();
  const uint16_t status = run();
  EXPECT_EQ(status, 1) << "the unmount result";
  EXPECT_EQ(stdout_text(), SPEED_LINE + CLOSING_TEXT);
  EXPECT_EQ(script.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (uint32_t f : script.factor) EXPECT_EQ(f, 5u) << "the factor is set before the first scene";

  const SceneTable names = empty_scene_table();
  std::vector<std::string> expected;
  for (int n = 1; n <= 10; ++n) {
    expected.push_back("scene " + std::to_string(n) + " " + names[n - 1].routine_name);
    expected.push_back("scene " + std::to_string(n) + " done");
  }
  EXPECT_EQ(scene_marks(), expected);
  EXPECT_EQ(machine().mem.read8(pc::BDA_VIDEO_MODE), 0x03) << "text mode at the end";
}

// One key is discarded between two scenes; a second one is left for the
// next scene; nothing is discarded after the last.
TEST_F(RunDemo, DiscardsOneWaitingKeyBetweenScenes) {
  write_empty_volume();
  script.press[0] = 2;
  script.press[4] = 1;
  script.press[9] = 1;
  run();
  EXPECT_EQ(script.waiting[1], 1) << "the second key stays for scene 2";
  EXPECT_EQ(script.waiting[2], 0);
  EXPECT_EQ(script.waiting[5], 0) << "scene 5's key was discarded";
  EXPECT_EQ(machine().keyboard.buffered(), 1u) << "a key after the last scene stays";
}

}  // namespace
