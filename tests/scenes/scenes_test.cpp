// The four scenes on the emulated PC: start-up failures and their messages,
// the number of frames for both speed factors, a key in the first frame,
// what each leaves behind, and the exact picture at fixed emulated times.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "pc/crt.h"
#include "scene_fixture.h"
#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/third_plasma_scene.h"
#include "scenes/water/water_scene.h"
#include "scenes/water/water_table_generator.h"

namespace {

using namespace scenes;

uint16_t water_full_screen() { return water_scene(320, 200); }

struct Scene {
  const char* name;
  uint16_t (*run)();
};
const Scene PLASMA{"plasma", plasma_scene};
const Scene SECOND{"second_plasma", second_plasma_scene};
const Scene THIRD{"third_plasma", third_plasma_scene};
const Scene WATER{"water", water_full_screen};

// --- start-up failures ---------------------------------------------------

enum class Fault { MISSING, SHORT, LOW_MEMORY };

struct FailureCase {
  Scene scene;
  Fault fault;
  const char* file;  // the file missing or cut short
  const char* message;
  bool in_volume = false;  // the files inside a mounted volume, or plain DOS files
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.scene.name << " " << int(c.fault) << " " << c.file << (c.in_volume ? " in a volume" : "");
}

class SceneFailure : public scenetest::SceneTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SceneFailure, PrintsItsLineReleasesEverythingAndReturnsZero) {
  const FailureCase& c = GetParam();
  if (c.fault == Fault::MISSING)
    start(5, {c.file});
  else
    start(5);
  if (c.fault == Fault::SHORT) shorten(c.file, 100);
  if (c.in_volume) pack_into_volume();
  if (c.fault == Fault::LOW_MEMORY) {
    // Leave 30000 bytes: too few for any frame bitmap or table.
    pc::crt::farmalloc(machine().heap.largest_free() - 30000);
  }
  const storage::MemoryStats before = memory();
  EXPECT_EQ(c.scene.run(), 0);
  EXPECT_EQ(host_.out, c.message);
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free);
  EXPECT_EQ(after.expanded_free, before.expanded_free);
  EXPECT_EQ(after.handles_free, before.handles_free);
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
}

constexpr char NO_DRIVER[] = "\nCan't setup video mode or can't find driver 'vga.drv'!";

const FailureCase FAILURES[] = {
        FailureCase{PLASMA, Fault::MISSING, "plasma.col", "\nCan't open file plasma.col !"},
        FailureCase{PLASMA, Fault::SHORT, "plasma.col", "\nCan't read file 'plasma.col'!"},
        FailureCase{PLASMA, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
        FailureCase{PLASMA, Fault::MISSING, "vga.drv", NO_DRIVER},
        FailureCase{SECOND, Fault::MISSING, "plasma2.dat", "\nCan't open file plasma2.dat !"},
        FailureCase{SECOND, Fault::LOW_MEMORY, "", "Not enough free memory.\n\n"},
        FailureCase{SECOND, Fault::SHORT, "plasma2.dat", "\nCan't read file plasma2.dat !"},
        FailureCase{SECOND, Fault::MISSING, "plasma2.col", "\nCan't open file plasma2.col !"},
        FailureCase{SECOND, Fault::SHORT, "plasma2.col", "\nCan't read file plasma2.col !"},
        FailureCase{SECOND, Fault::MISSING, "vga.drv", NO_DRIVER},
        FailureCase{THIRD, Fault::MISSING, "plasma3.dat", "\nCan't open file plasma3.dat !"},
        FailureCase{THIRD, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
        FailureCase{THIRD, Fault::SHORT, "plasma3.dat", "\nCan't read file plasma3.dat !"},
        FailureCase{THIRD, Fault::MISSING, "plasma3.col", "\nCan't open file plasma3.col !"},
        FailureCase{THIRD, Fault::SHORT, "plasma3.col", "\nCan't read file plasma3.col !"},
        FailureCase{THIRD, Fault::MISSING, "vga.drv", NO_DRIVER},
        FailureCase{WATER, Fault::MISSING, "watcol.col", "\nCan't open file watcol.col !"},
        FailureCase{WATER, Fault::SHORT, "watcol.col", "\nCan't read file watcol.col !"},
        FailureCase{WATER, Fault::LOW_MEMORY, "", "Not enough free memory.\n\n"},
        FailureCase{WATER, Fault::MISSING, "watdat01.dat", "\nCan't open file watdat01.dat !"},
        FailureCase{WATER, Fault::SHORT, "watdat01.dat", "\nCan't read file watdat01.dat !"},
        FailureCase{WATER, Fault::MISSING, "vga.drv", NO_DRIVER}};

std::vector<FailureCase> in_files_and_in_a_volume() {
  std::vector<FailureCase> cases(std::begin(FAILURES), std::end(FAILURES));
  for (FailureCase c : FAILURES) {
    c.in_volume = true;
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Messages, SceneFailure, ::testing::ValuesIn(in_files_and_in_a_volume()));

// --- the last frame shows how many frames were drawn -----------------------

std::vector<uint8_t> plasma_frame(uint16_t frames) {
  std::vector<uint8_t> pixels(64000);
  plasma_draw_frame(plasma_wave_tables(), uint16_t(50 + frames), uint16_t(90 + frames),
                    std::span<uint8_t, 64000>(pixels.data(), 64000));
  return pixels;
}

std::vector<uint8_t> second_plasma_frame(float t) {
  std::vector<uint8_t> table(SECOND_PLASMA_TABLE_BYTES, 0);
  for (uint16_t r = 0; r < 256; ++r)
    for (uint16_t c = 0; c < 256; ++c) table[256 * r + c] = second_plasma_table_value(c, r);
  std::vector<uint8_t> pixels(64000);
  std::array<uint8_t, 160> row;
  for (uint16_t y = 0; y < 100; ++y) {
    second_plasma_block_row(table, second_plasma_windows(t), y, row);
    for (int x = 0; x < 320; ++x) pixels[640 * y + x] = pixels[640 * y + 320 + x] = row[x / 2];
  }
  return pixels;
}

std::vector<uint8_t> water_frame(uint16_t frames) {
  const RippleTable w = water_ripple_table();
  const int16_t p = int16_t(WATER_START_PHASE - WATER_PHASE_STEP * (frames - 1));
  std::vector<uint8_t> pixels(64000);
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; ++x)
      pixels[320 * y + x] = water_colour(w, water_table_value(WATER_CENTRE_X, WATER_CENTRE_Y, x, y), p);
  return pixels;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SceneRun : public scenetest::SceneTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Runs a scene to its end and checks what every successful run leaves.
  void run(const Scene& scene) {
    const storage::MemoryStats before = memory();
    EXPECT_EQ(scene.run(), 1);
    EXPECT_EQ(host_.out, "");
    EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);  // graphics left started
    last_screen_ = screen();
    last_dac_ = dac();
    gfx::gfx_stop();  // releases the resident driver image
    const storage::MemoryStats after = memory();
    EXPECT_EQ(after.far_heap_free, before.far_heap_free);
    EXPECT_EQ(after.expanded_free, before.expanded_free);
    EXPECT_EQ(after.handles_free, before.handles_free);
  }
  std::vector<uint8_t> last_screen_, last_dac_;
};

TEST_P(SceneRun, PlasmaDrawsTwoHundredFramesTimesTheFactor) {
  start(GetParam());
  run(PLASMA);
  EXPECT_EQ(last_screen_, plasma_frame(uint16_t(200 * GetParam())));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));  // faded to black
}

TEST_P(SceneRun, SecondPlasmaDrawsFourHundredFramesTimesTheFactor) {
  start(GetParam());
  run(SECOND);
  EXPECT_EQ(last_screen_, second_plasma_frame(float(400 * GetParam() - 1)));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
}

TEST_P(SceneRun, ThirdPlasmaShowsItsPictureOnce) {
  start(GetParam());
  run(THIRD);
  EXPECT_EQ(last_screen_, file_bytes(drive_ / "plasma3.dat"));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
}

TEST_P(SceneRun, WaterDrawsTwoHundredFramesWhateverTheFactor) {
  start(GetParam());
  run(WATER);
  EXPECT_EQ(last_screen_, water_frame(200));  // the phase ends at -1590
  EXPECT_EQ(last_dac_, file_bytes(drive_ / "watcol.col"));  // no fade
}

INSTANTIATE_TEST_SUITE_P(SpeedFactors, SceneRun, ::testing::Values(1u, 5u));

// --- a key in the first frame ----------------------------------------------

struct KeyCase {
  Scene scene;
  std::vector<uint8_t> (*first_frame)(const std::filesystem::path& drive);
  bool faded;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.scene.name; }

class FirstFrameKey : public scenetest::SceneTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FirstFrameKey, EndsTheSceneAfterOneFrameAndStaysInTheBuffer) {
  const KeyCase& c = GetParam();
  start(5);
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(c.scene.run(), 1);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(screen(), c.first_frame(drive_.path()));
  // Faded to black, or (the water) the file palette still set.
  EXPECT_EQ(dac(), c.faded ? std::vector<uint8_t>(768, 0) : file_bytes(drive_ / "watcol.col"));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, FirstFrameKey,
    ::testing::Values(KeyCase{PLASMA, [](const std::filesystem::path&) { return plasma_frame(1); }, true},
                      KeyCase{SECOND, [](const std::filesystem::path&) { return second_plasma_frame(0); }, true},
                      KeyCase{THIRD, [](const std::filesystem::path& d) { return file_bytes(d / "plasma3.dat"); }, true},
                      KeyCase{WATER, [](const std::filesystem::path&) { return water_frame(1); }, false}));


// --- the exact picture at three emulated times ------------------------------

struct HashCase {
  Scene scene;
  std::array<double, 3> seconds;  // emulated time since power-on
  std::array<uint64_t, 3> hashes;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.scene.name; }

class FrameHashes : public scenetest::SceneTest, public ::testing::WithParamInterface<HashCase> {};

TEST_P(FrameHashes, PicturesAtFixedTimesAreUnchanged) {
  const HashCase& c = GetParam();
  for (double s : c.seconds) host_.probe_ns.push_back(uint64_t(s * 1e9));
  start(5);
  EXPECT_EQ(c.scene.run(), 1);
  ASSERT_EQ(host_.hashes.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(host_.hashes[i], c.hashes[i]) << c.scene.name << " at " << c.seconds[i] << " s: 0x" << std::hex
                                            << host_.hashes[i];
}

INSTANTIATE_TEST_SUITE_P(Scenes, FrameHashes,
                         ::testing::Values(HashCase{PLASMA, {0.5, 3.0, 6.0}, {0x7e5229b19b9ee361, 0x3244c70d521e1821, 0x9700d951f130cf25}},
                                           HashCase{SECOND, {0.5, 5.0, 10.0}, {0x5fb0f1b0d49ca90e, 0xee8ef37feb51bd88, 0xff78d19e6f2343b9}},
                                           HashCase{THIRD, {1.0, 8.0, 15.0}, {0x22fe63f0da3aebe7, 0xa17a9f295b24a50e, 0x59a545443081ca3d}},
                                           HashCase{WATER, {0.5, 4.0, 8.0}, {0x37c9d1ed414db1c2, 0x2505b50bf5eac8f1, 0x072bd7a2660f4c93}}));

}  // namespace
