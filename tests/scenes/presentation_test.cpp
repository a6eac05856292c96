// The whole presentation as run_demo plays it from a volume holding every
// scene's files: the ten scenes in order on the timeline, the closing text,
// the timer, the far heap and expanded memory back as they were, two keys
// ending a scene and the one after it, and a key the credits leave waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "pc/bios.h"
#include "scene_fixture.h"
#include "scenes/scene_table.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string SPEED_LINE = "\nTest computer speed. Please wait...Ok";
const std::string LAST_LINE = "\n  Blank Map BBS        555-0163   weekends 18:00 - 08:00";

struct SceneSpan {
  std::string name;
  double start, end;  // emulated seconds
  double length() const { return end - start; }
};

class Presentation : public ::testing::Test {
 protected:
  // "kvdemo.vol" with every scene file on a C: of its own, nothing beside it.
  void SetUp() override { make_volume(); }

  // The volume again, with the bytes of the files in `replaced` instead of the built ones.
  void make_volume(const std::map<std::string, std::vector<uint8_t>>& replaced = {}) {
    fs::remove(drive_ / "kvdemo.vol");
    pc::MachineConfig config;
    config.c_drive = drive_.path();
    pc::Machine builder(config);
    const int16_t volume = storage::volume_create("kvdemo.vol");
    ASSERT_NE(volume, 0);
    for (const auto& entry : fs::directory_iterator(scenetest::scene_files())) {
      const std::string name = entry.path().filename().string();
      if (auto bytes = replaced.find(name); bytes != replaced.end()) {
        std::ofstream(drive_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->second.data()),
                   std::streamsize(bytes->second.size()));
      } else {
        fs::copy_file(entry.path(), drive_ / name);
      }
      ASSERT_EQ(storage::volume_import(name, name), 1) << name;
      fs::remove(drive_ / name);
    }
    storage::volume_unmount(volume);
  }

  // Runs the presentation, pressing `keys` at their emulated seconds, and
  // checks what every run gives back.
  std::vector<SceneSpan> run(const std::vector<double>& keys = {}) {
    host_.out.clear();
    pc::MachineConfig config;
    config.c_drive = drive_.path();
    config.host = &host_;
    pc::Machine m(config);
    drivers::install_vga_driver(m);
    for (double t : keys) m.keyboard.press(pc::keys::ESC, uint64_t(t * 1e9));
    const pc::FarPtr vector8 = m.mem.read_far({0x20, 0});
    const uint32_t heap_free = m.heap.free_bytes();
    const uint32_t ems_free = m.ems.free_pages();

    EXPECT_EQ(demo::run_demo(scenes::scene_table()), 1) << "the unmount result";

    EXPECT_EQ(m.mem.read_far({0x20, 0}), vector8) << "timer vector restored";
    EXPECT_EQ(m.pit.divisor(), 65536u) << "standard timer rate restored";
    EXPECT_EQ(m.heap.free_bytes(), heap_free)
        << "every scene and the driver gave back their memory";
    EXPECT_EQ(m.ems.free_pages(), ems_free);
    EXPECT_EQ(m.vga.mode(), pc::VideoMode::TEXT_80X25);
    EXPECT_EQ(m.mem.read8(pc::BDA_VIDEO_MODE), 0x03);
    EXPECT_EQ(storage::volume_mounted_count(), 0);
    for (const std::string& f : m.faults.messages()) ADD_FAILURE() << "machine fault: " << f;
    keys_left_ = m.keyboard.buffered();
    return scenes_of(m.timeline.marks());
  }

  // The scenes on the timeline: "scene N ROUTINE" and then "scene N done".
  static std::vector<SceneSpan> scenes_of(const std::vector<pc::Mark>& marks) {
    std::vector<SceneSpan> spans;
    for (const pc::Mark& mark : marks) {
      if (mark.label.rfind("scene ", 0) != 0) continue;
      const double t = double(mark.ns) / 1e9;
      if (mark.label.ends_with(" done")) {
        if (!spans.empty()) spans.back().end = t;
        EXPECT_EQ(mark.label, "scene " + std::to_string(spans.size()) + " done");
      } else {
        spans.push_back({mark.label, t, -1});
      }
    }
    return spans;
  }

  kvtest::TempDir drive_;
  kvtest::CapturingHost host_;
  size_t keys_left_ = 0;
};

TEST_F(Presentation, PlaysTheTenScenesInOrderAndEndsWithTheClosingText) {
  const std::vector<SceneSpan> spans = run();
  const demo::SceneTable table = scenes::scene_table();
  ASSERT_EQ(spans.size(), table.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].name, "scene " + std::to_string(i + 1) + " " + table[i].routine_name);
    EXPECT_GE(spans[i].end, spans[i].start) << spans[i].name << " has its done mark";
  }
  // No scene printed a failure: the speed line, then the six closing lines,
  // on a line of their own as on the screen the mode set cleared.
  ASSERT_EQ(host_.out.rfind(SPEED_LINE, 0), 0u) << host_.out;
  EXPECT_EQ(host_.out.substr(SPEED_LINE.size(), 52),
            "\nkvdemo was written by KV Lab in the autumn of 1994.")
      << host_.out;
  EXPECT_TRUE(host_.out.ends_with(LAST_LINE)) << host_.out;
  EXPECT_EQ(keys_left_, 0u);
}

// Mode 0 of "vga.drv" 65535 rows high: no scene can start graphics, each
// says so, and the presentation goes on to its closing text at once.
TEST_F(Presentation, ADamagedModeTableFailsEachGraphicsStartWithTheScenesOwnLine) {
  std::vector<uint8_t> driver = drivers::write_vga_driver_file();
  const size_t mode_count_at =
      10 + std::strlen(reinterpret_cast<const char*>(driver.data() + 10)) + 1;
  const size_t height_at = size_t(driver[mode_count_at + 2] | driver[mode_count_at + 3] << 8) + 2;
  driver[height_at] = driver[height_at + 1] = 0xFF;
  make_volume({{"vga.drv", driver}});
  const std::vector<SceneSpan> spans = run();
  ASSERT_EQ(spans.size(), 10u);
  std::string rest = host_.out;
  int refusals = 0;
  for (size_t at; (at = rest.find("\nCan't setup video mode or can't find driver 'vga.drv'!")) !=
                  std::string::npos;
       rest.erase(0, at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 10) << host_.out;
  EXPECT_TRUE(host_.out.ends_with(LAST_LINE)) << host_.out;
  EXPECT_LT(spans.back().end, 30.0) << "no scene ran on a screen it could not show";
}

// The first key ends scene 5, run_demo discards it, the second ends scene 6
// after its first frame; the rest plays as it would without keys.
TEST_F(Presentation, TwoKeysEndAPlasmaAndTheSceneAfterIt) {
  const std::vector<SceneSpan> plain = run();
  ASSERT_EQ(plain.size(), 10u);
  const double during_five = plain[4].start + 1.0;
  const std::vector<SceneSpan> keyed = run({during_five, during_five + 0.01});
  ASSERT_EQ(keyed.size(), 10u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(keyed[i].length(), plain[i].length()) << keyed[i].name;
  EXPECT_LT(keyed[4].length(), plain[4].length() - 1.0) << "scene 5 cut short";
  EXPECT_LT(keyed[5].length(), 1.0) << "scene 6 ends after its first frame and its fade";
  EXPECT_GT(plain[5].length(), 2.0);
  EXPECT_GT(keyed[6].length(), 1.0) << "scene 7 plays";
  EXPECT_EQ(keys_left_, 0u);
}

// The credits never test the keyboard and nothing is discarded after the
// last scene: the key is still waiting when the program ends.
TEST_F(Presentation, AKeyDuringTheCreditsIsLeftInTheBuffer) {
  const std::vector<SceneSpan> plain = run();
  ASSERT_EQ(plain.size(), 10u);
  const std::vector<SceneSpan> keyed = run({plain[9].start + 2.0});
  ASSERT_EQ(keyed.size(), 10u);
  EXPECT_EQ(keyed[9].length(), plain[9].length()) << "the credits play to their end";
  EXPECT_EQ(keys_left_, 1u);
  EXPECT_TRUE(host_.out.ends_with(LAST_LINE));
}

}  // namespace
