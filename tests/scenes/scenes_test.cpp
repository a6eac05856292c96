// The scenes on the emulated PC: start-up failures and their messages, the
// number of frames or the duration for both speed factors, a key in the
// first frame, what each leaves behind, and the exact picture at fixed
// emulated times.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "pc/c_runtime.h"
#include "scene_fixture.h"
#include "scenes/credits/credits_scene.h"
#include "scenes/face/face_scene.h"
#include "scenes/lens/lens_motion.h"
#include "scenes/lens/lens_render.h"
#include "scenes/lens/lens_scene.h"
#include "scenes/lens/lens_table_generate.h"
#include "scenes/objects/dot_objects_scene.h"
#include "scenes/objects/sprite_objects_scene.h"
#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/third_plasma_scene.h"
#include "scenes/rotozoom/rotozoom_draw_bent.h"
#include "scenes/rotozoom/rotozoom_scene.h"
#include "scenes/scene_table.h"
#include "scenes/water/water_scene.h"
#include "scenes/water/water_table_generator.h"
#include "support/same_pixels.h"

namespace {

using namespace scenes;

// A scene as the presentation's table holds it.
using Scene = demo::SceneEntry;
// Runs while the constants below are being initialised, before a test can fail, so an unknown name
// aborts the whole program with a message.
Scene table_entry(std::string_view routine) {
  for (const Scene& s : scene_table())
    if (s.routine_name == routine) return s;
  std::fprintf(stderr, "%.*s is not in the scene table\n", int(routine.size()), routine.data());
  std::abort();
}
// These must stay above FAILURES: objects like these in one source file are initialised from top
// to bottom, and that table copies them.
const Scene PLASMA = table_entry("plasma_scene");
const Scene SECOND = table_entry("second_plasma_scene");
const Scene THIRD = table_entry("third_plasma_scene");
const Scene WATER = table_entry("water_scene");
const Scene ROTOZOOM = table_entry("rotozoom_scene");
const Scene LENS = table_entry("lens_scene");
const Scene FACE = table_entry("face_scene");
const Scene CREDITS = table_entry("credits_scene");
const Scene DOTS = table_entry("dot_objects_scene");
const Scene SPRITES = table_entry("sprite_objects_scene");

// --- start-up failures ---------------------------------------------------

// DAMAGED: the file's last two bytes become FFh. HUGE_PAYLOAD: an animation
// file's header claims an unpacked size near 2 GB.
enum class Fault { MISSING, SHORT, LOW_MEMORY, DAMAGED, HUGE_PAYLOAD };

// The first four fields are given by position in the table below; a case that changes kept or left
// names its fields instead, so that in_volume can be left out.
struct FailureCase {
  Scene scene;
  Fault fault;
  const char* file;  // the file missing or cut short
  const char* message;
  bool in_volume = false;  // the files inside a mounted volume, or plain DOS files
  // 100 bytes are too few for the data files but still hold a GIF's six-byte signature, with which
  // the picture opens; the GIF cases therefore keep 5.
  uintmax_t kept = 100;    // SHORT: the bytes left of the file
  // A larger figure lets the earlier allocations succeed and moves the failure to a later one. A
  // 320 by 200 bitmap has 64000 pixels, so 100000 bytes hold one such bitmap but not two, which
  // need 128000.
  uint32_t left = 30000;   // LOW_MEMORY: the far heap left free
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.scene.routine_name << " " << int(c.fault) << " " << c.file
      << (c.in_volume ? " in a volume" : "");
  if (c.fault == Fault::LOW_MEMORY) *os << " " << c.left << " bytes left";
}

class SceneFailure : public scenetest::SceneTest,
                     public ::testing::WithParamInterface<FailureCase> {};

// Runs each case from a fresh machine to the scene's refusal. The order matters: files are spoilt
// while they still lie loose on C:, then packed, because pack_into_volume deletes the loose
// copies; memory is taken after that, so that c.left is what the scene itself finds.
TEST_P(SceneFailure, PrintsItsLineReleasesEverythingAndReturnsZero) {
  const FailureCase& c = GetParam();
  if (c.fault == Fault::MISSING) start(5, {c.file});
  else start(5);
  if (c.fault == Fault::SHORT) shorten(c.file, c.kept);
  if (c.fault == Fault::DAMAGED) damage_end(c.file);
  if (c.fault == Fault::HUGE_PAYLOAD) {
    std::fstream f(drive_ / c.file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(8);  // the high byte of the unpacked size
    // 0x7F is the largest top byte a positive signed 32-bit number can have: the size becomes at
    // least 0x7F000000, or 2130706432 bytes, far more than the machine has.
    f.put('\x7F');
  }
  if (c.in_volume) pack_into_volume();
  // By default 30000 bytes: too few for any frame bitmap or table.
  if (c.fault == Fault::LOW_MEMORY) {
    // Takes one block out of the largest free one and keeps it through the scene. With 500000
    // bytes free and c.left 30000 it asks for 470000; c.left must be smaller than the largest
    // block, or the subtraction has no useful result.
    ASSERT_FALSE(pc::c_runtime::farmalloc(machine().heap.largest_free() - c.left).is_null());
  }
  // Measured with that block held, so that a difference afterwards comes from what the scene did
  // not give back.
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

// The messages are compared whole, line breaks included. A picture cut below its signature is
// reported as one that can't be opened, and too large a claimed size as a lack of memory.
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
    FailureCase{WATER, Fault::MISSING, "vga.drv", NO_DRIVER},
    FailureCase{ROTOZOOM, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
    FailureCase{ROTOZOOM, Fault::MISSING, "vga.drv", NO_DRIVER},
    FailureCase{ROTOZOOM, Fault::MISSING, "lab256.gif", "\nCan't open file lab256.gif !"},
    FailureCase{.scene = ROTOZOOM,
                .fault = Fault::SHORT,
                .file = "lab256.gif",
                .message = "\nCan't open file lab256.gif !",
                .kept = 5},  // not even the signature
    FailureCase{LENS, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
    FailureCase{.scene = LENS,
                .fault = Fault::LOW_MEMORY,
                .file = "",
                .message = "\nNot enough memory!",
                .left = 100000},  // the background bitmap fits, the work bitmap not
    FailureCase{LENS, Fault::MISSING, "vga.drv", NO_DRIVER},
    FailureCase{LENS, Fault::MISSING, "pmbeer.gif", "\nCan't open file pmbeer.gif !"},
    FailureCase{.scene = LENS,
                .fault = Fault::SHORT,
                .file = "pmbeer.gif",
                .message = "\nCan't open file pmbeer.gif !",
                .kept = 5},
    FailureCase{LENS, Fault::MISSING, "lendat01.dat", "\nCan't open file lendat01.dat !"},
    FailureCase{.scene = LENS,
                .fault = Fault::LOW_MEMORY,
                .file = "",
                .message = "Not enough free memory.\n\n",
                .left = 150000},  // the bitmaps and the driver fit, the table not
    FailureCase{LENS, Fault::SHORT, "lendat01.dat", "\nCan't read file lendat01.dat !"},
    // An entry of 65535 would name a pixel far outside the saved square.
    FailureCase{LENS, Fault::DAMAGED, "lendat01.dat", "\nCan't read file lendat01.dat !"},
    FailureCase{.scene = LENS,
                .fault = Fault::LOW_MEMORY,
                .file = "",
                .message = "Not enough free memory.\n\n",
                .left = 190000},  // the table fits, the saved square not
    FailureCase{DOTS, Fault::MISSING, "vecs.col", "\nCan't open file vecs.col !"},
    FailureCase{DOTS, Fault::SHORT, "vecs.col", "\nCan't read file vecs.col !"},
    FailureCase{DOTS, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
    FailureCase{.scene = DOTS,
                .fault = Fault::LOW_MEMORY,
                .file = "",
                .message = "\nNot enough memory!",
                .left = 100000},  // the frame bitmap fits, the spare bitmap not
    FailureCase{DOTS, Fault::MISSING, "vga.drv", NO_DRIVER},
    FailureCase{SPRITES, Fault::LOW_MEMORY, "", "\nNot enough memory!"},
    FailureCase{.scene = SPRITES,
                .fault = Fault::LOW_MEMORY,
                .file = "",
                .message = "\nNot enough memory!",
                .left = 100000},  // the picture bitmap fits, the work bitmap not
    FailureCase{SPRITES, Fault::MISSING, "kvlab.gif", "\nCan't open file kvlab.gif !"},
    FailureCase{SPRITES, Fault::MISSING, "sf01.aim", "\nCan't open file sf01.aim !"},
    FailureCase{SPRITES, Fault::HUGE_PAYLOAD, "sf01.aim", "Not enough free memory.\n\n"},
    FailureCase{SPRITES, Fault::MISSING, "vga.drv", NO_DRIVER}};

// Lists the cases twice: as plain files, then again from copies marked for a volume. Both runs
// expect the same message, so a scene may not depend on where its files lie.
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
  // Both phases move before a frame is drawn, so frame 1 uses 51 and 91, and the 1000th, the last
  // at factor 5, uses 1050 and 1090.
  plasma_draw_frame(plasma_wave_tables(), uint16_t(50 + frames), uint16_t(90 + frames),
                    std::span<uint8_t, 64000>(pixels.data(), 64000));
  return pixels;
}

// t is the scene's frame time, which starts at 0: the n-th frame has t = n - 1. The table comes
// from the generator instead of plasma2.dat, so a match also ties that file to the generator.
std::vector<uint8_t> second_plasma_frame(float t) {
  std::vector<uint8_t> table(SECOND_PLASMA_TABLE_BYTES, 0);
  // The table lies row by row, but second_plasma_table_value takes the column first.
  for (uint16_t r = 0; r < 256; ++r)
    for (uint16_t c = 0; c < 256; ++c) table[256 * r + c] = second_plasma_table_value(c, r);
  std::vector<uint8_t> pixels(64000);
  std::array<uint8_t, 160> row;
  for (uint16_t y = 0; y < 100; ++y) {
    second_plasma_block_row(table, second_plasma_windows(t), y, row);
    // Each of the 160 by 100 blocks becomes 2 by 2 pixels. Block row y fills screen rows 2y and 2y
    // + 1, which begin at 640 * y and 320 further on: row 99 starts at 63360 and its second line
    // ends at 63999, the last pixel.
    for (int x = 0; x < 320; ++x) pixels[640 * y + x] = pixels[640 * y + 320 + x] = row[x / 2];
  }
  return pixels;
}

std::vector<uint8_t> water_frame(uint16_t frames) {
  const RippleTable w = water_ripple_table();
  // The first frame is drawn at the start phase itself, so 200 frames are 199 steps; frames must
  // be at least 1.
  const int16_t p = int16_t(WATER_START_PHASE - WATER_PHASE_STEP * (frames - 1));
  std::vector<uint8_t> pixels(64000);
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; ++x)
      pixels[320 * y + x] =
          water_colour(w, water_table_value(WATER_CENTRE_X, WATER_CENTRE_Y, x, y), p);
  return pixels;
}

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty vector,
// which fails the comparison it is used in.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

scenetest::Picture texture() { return scenetest::decode_picture(ROTOZOOM_TEXTURE_FILE, 256, 256); }
scenetest::Picture lens_picture() { return scenetest::decode_picture(LENS_PICTURE_FILE, 320, 200); }

// The picture under the lens after `frames` moves, drawn through the table on C:.
std::vector<uint8_t> lens_frame(const std::filesystem::path& drive, uint32_t frames) {
  std::vector<uint8_t> pixels = lens_picture().pixels;
  LensState state;
  LensPosition at{};
  // A position follows from the state left by the move before, so the n-th is reached by making n
  // moves. Nothing is drawn on the way, because just the last position shows in the final picture.
  for (uint32_t f = 0; f < frames; ++f) at = lens_motion(state);
  // The square under the lens is copied row by row before lens_render writes over those same
  // pixels; the lens takes its colours from this untouched copy.
  std::vector<uint8_t> square;
  for (int r = 0; r < LENS_SIZE; ++r)
    for (int c = 0; c < LENS_SIZE; ++c) square.push_back(pixels[320 * (at.y + r) + at.x + c]);
  lens_render(at.x, at.y, file_bytes(drive / LENS_TABLE_FILE), square, pixels);
  return pixels;
}

// The parameter is the speed factor. A test calls start with it, then run, and compares the saved
// screen or palette with values worked out apart from the scene.
class SceneRun : public scenetest::SceneTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Runs a scene to its end and checks what every successful run leaves;
  // the emulated seconds it took.
  double run(const Scene& scene) {
    const storage::MemoryStats before = memory();
    const uint64_t t0 = machine().clock.now();
    EXPECT_EQ(scene.run(), 1);
    const double seconds = double(machine().clock.now() - t0) / 1e9;
    EXPECT_EQ(host_.out, "");
    EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);  // graphics left started
    // Saved before gfx_stop, so the comparisons don't depend on what stopping the graphics does to
    // the screen or palette.
    last_screen_ = screen();
    last_dac_ = dac();
    gfx::gfx_stop();  // releases the resident driver image
    const storage::MemoryStats after = memory();
    EXPECT_EQ(after.far_heap_free, before.far_heap_free);
    EXPECT_EQ(after.expanded_free, before.expanded_free);
    EXPECT_EQ(after.handles_free, before.handles_free);
    return seconds;
  }
  std::vector<uint8_t> last_screen_, last_dac_;
};

TEST_P(SceneRun, PlasmaDrawsTwoHundredFramesTimesTheFactor) {
  start(GetParam());
  run(PLASMA);
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, plasma_frame(uint16_t(200 * GetParam()))));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));  // faded to black
}

TEST_P(SceneRun, SecondPlasmaDrawsFourHundredFramesTimesTheFactor) {
  start(GetParam());
  run(SECOND);
  // t of the last frame: 399 at factor 1 and 1999 at factor 5.
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, second_plasma_frame(float(400 * GetParam() - 1))));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
}

TEST_P(SceneRun, ThirdPlasmaShowsItsPictureOnce) {
  start(GetParam());
  run(THIRD);
  // The scene moves the colours and not the pixels, so the screen still equals the file at either
  // factor; the number of passes can't be seen here and is tested on third_plasma_pass.
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, file_bytes(drive_ / "plasma3.dat")));
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
}

TEST_P(SceneRun, WaterDrawsTwoHundredFramesWhateverTheFactor) {
  start(GetParam());
  run(WATER);
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, water_frame(200)));  // the phase ends at -1590
  EXPECT_EQ(last_dac_, file_bytes(drive_ / "watcol.col"));           // no fade
}

TEST_P(SceneRun, RotozoomDrawsFourPassesOf128FramesAndFadesOut) {
  start(GetParam());
  run(ROTOZOOM);
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
  // The last frame: the 512th, bent, zoom -8.
  RotozoomState s;
  // The first frame is drawn before a step is made, so the state of the 512th is reached after 511
  // steps.
  for (int f = 0; f < 511; ++f) rotozoom_advance(s);
  ASSERT_EQ(s.pass, 3);
  ASSERT_EQ(s.zoom, -8);
  // Draws straight to the emulated screen over the scene's last frame, which is why the comparison
  // takes the copy in last_screen_. The decoded picture is a temporary that lives until this call
  // returns.
  rotozoom_draw_bent(s.ou, s.ov, s.angle, s.zoom, texture().pixels, 256, 256);
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, screen()));
}

TEST_P(SceneRun, LensDrawsFourHundredFramesWithoutFades) {
  start(GetParam());
  run(LENS);
  // LENS_FRAMES isn't multiplied by the factor, so both runs must end with the lens in the same
  // place.
  EXPECT_TRUE(kvtest::same_pixels(last_screen_, lens_frame(drive_.path(), LENS_FRAMES)));
  EXPECT_EQ(last_dac_, lens_picture().palette);
}

// The object scenes count frames and wait 5 ticks a frame on a fast machine:
// on the default profile they last what they did on that machine.
TEST_P(SceneRun, DotObjectsEndBlackWithinTheirTime) {
  start(GetParam());
  const double seconds = run(DOTS);
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));  // the last 64 frames faded out
  // Just this factor has time limits; at factor 1 the test checks the black palette and what run
  // checks.
  if (GetParam() == 5) {
    EXPECT_GE(seconds, 8);
    EXPECT_LE(seconds, 25);
  }
}

TEST_P(SceneRun, SpriteObjectsEndBlackWithinTheirTime) {
  start(GetParam());
  const double seconds = run(SPRITES);
  EXPECT_EQ(last_dac_, std::vector<uint8_t>(768, 0));
  if (GetParam() == 5) {
    EXPECT_GE(seconds, 5);
    EXPECT_LE(seconds, 18);
  }
}

INSTANTIATE_TEST_SUITE_P(SpeedFactors, SceneRun, ::testing::Values(1u, 5u));

// --- a key in the first frame ----------------------------------------------

struct KeyCase {
  Scene scene;
  // Functions and not finished vectors, because the table is built before a machine exists, while
  // a picture must be decoded on the running one. Lambdas that capture nothing convert to these
  // pointers.
  std::vector<uint8_t> (*first_frame)(const std::filesystem::path& drive);
  std::vector<uint8_t> (*dac)(const std::filesystem::path& drive);  // after the scene
};

std::vector<uint8_t> black(const std::filesystem::path&) { return std::vector<uint8_t>(768, 0); }

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.scene.routine_name; }

class FirstFrameKey : public scenetest::SceneTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FirstFrameKey, EndsTheSceneAfterOneFrameAndStaysInTheBuffer) {
  const KeyCase& c = GetParam();
  start(5);
  // Pressed before the scene begins, so the key is already waiting when the scene first looks for
  // one. A scene cut short still returns 1, and it must look without taking the key out of the
  // buffer.
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(c.scene.run(), 1);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_TRUE(kvtest::same_pixels(screen(), c.first_frame(drive_.path())));
  // Faded to black, or the scene's palette still set.
  EXPECT_EQ(dac(), c.dac(drive_.path()));
}

// The arguments all stand for the first frame: plasma_frame, water_frame and lens_frame count from
// 1, while second_plasma_frame takes a time that starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Scenes, FirstFrameKey,
    ::testing::Values(
        KeyCase{PLASMA, [](const std::filesystem::path&) { return plasma_frame(1); }, black},
        KeyCase{SECOND, [](const std::filesystem::path&) { return second_plasma_frame(0); }, black},
        KeyCase{THIRD, [](const std::filesystem::path& d) { return file_bytes(d / "plasma3.dat"); },
                black},
        KeyCase{WATER, [](const std::filesystem::path&) { return water_frame(1); },
                [](const std::filesystem::path& d) { return file_bytes(d / "watcol.col"); }},
        // Zoom 0: the texel (0, 0) everywhere; no fade in the first pass.
        KeyCase{ROTOZOOM,
                [](const std::filesystem::path&) {
                  return std::vector<uint8_t>(64000, texture().pixels[0]);
                },
                [](const std::filesystem::path&) { return texture().palette; }},
        KeyCase{LENS, [](const std::filesystem::path& d) { return lens_frame(d, 1); },
                [](const std::filesystem::path&) { return lens_picture().palette; }}));

// --- the exact picture at three emulated times ------------------------------

struct HashCase {
  Scene scene;
  std::array<double, 3> seconds;  // emulated time since power-on
  std::array<uint64_t, 3> hashes;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.scene.routine_name; }

class FrameHashes : public scenetest::SceneTest, public ::testing::WithParamInterface<HashCase> {};

TEST_P(FrameHashes, PicturesAtFixedTimesAreUnchanged) {
  const HashCase& c = GetParam();
  // Set before start, so that the host wants frames from the beginning; 0.5 s becomes 500000000
  // ns. The times must ascend, because present waits for them in order.
  for (double s : c.seconds) host_.probe_ns.push_back(uint64_t(s * 1e9));
  start(5);
  EXPECT_EQ(c.scene.run(), 1);
  // A scene that ends before its last probe time leaves fewer hashes; stopping here keeps the loop
  // below from reading past the end.
  ASSERT_EQ(host_.hashes.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(host_.hashes[i], c.hashes[i]) << c.scene.routine_name << " at " << c.seconds[i]
                                            << " s: 0x" << std::hex << host_.hashes[i];
}

// The hashes depend on timing as well as on drawing: a change in the emulated speed, in the
// start-up or in the speed factor can put another frame at the same time. FACE and CREDITS have no
// other test here.
INSTANTIATE_TEST_SUITE_P(
    Scenes, FrameHashes,
    ::testing::Values(
        HashCase{
            PLASMA, {0.5, 3.0, 6.0}, {0xd0f5afa47eac8f29, 0xbf23c7774e443ea9, 0x3975d7e989c333fd}},
        HashCase{
            SECOND, {0.5, 5.0, 10.0}, {0xa0c3d779f74c7738, 0x41d6af1e0d0b2720, 0xe0c0f36658ebcc85}},
        HashCase{
            THIRD, {1.0, 8.0, 15.0}, {0x0e283186e53dbc0d, 0xb22b0e17d4be7912, 0x7f5107ef8c75de8c}},
        HashCase{
            WATER, {0.5, 4.0, 8.0}, {0xf7ce52dd9d4630ff, 0x20a457e2f82d7877, 0x072bd7a2660f4c93}},
        HashCase{ROTOZOOM,
                 {1.0, 5.0, 9.5},
                 {0x86d678a9c179a78a, 0x28e17a2fa5a18274, 0x4202f537b0bf8e94}},
        HashCase{
            LENS, {0.5, 3.0, 6.0}, {0xbdc3cceabef4d30f, 0xc70fe979b3663755, 0x5902f2138867754e}},
        HashCase{
            FACE, {0.5, 6.0, 13.5}, {0xb5c1eac375bce315, 0x0e120787ceb7dfcd, 0x85cbdee5688b694d}},
        HashCase{CREDITS,
                 {1.5, 6.0, 12.0},
                 {0x16ae6b92a0941515, 0x287d56f109c3c3bb, 0x113a5ca6d94d1716}},
        HashCase{
            DOTS, {1.0, 6.0, 12.0}, {0x3940c08b7362dc45, 0x7c057fde53d87af7, 0xa4b27282d4660b1d}},
        HashCase{SPRITES,
                 {1.0, 3.0, 5.0},
                 {0x6899360e1a7d0c5f, 0x9715f54ba8de5d7d, 0x39a2b5c67a4b3c31}}));

}  // namespace
