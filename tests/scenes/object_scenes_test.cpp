// The dot and sprite object scenes: their frame courses, start-up failures
// with their messages, what a run leaves behind, the key rules, a clipped
// sprite, and the exact picture at fixed emulated times.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "image/gif_file.h"
#include "pc/crt.h"
#include "scene_fixture.h"
#include "scenes/objects/dot_objects_scene.h"
#include "scenes/objects/sprite_objects_scene.h"

namespace {

using namespace scenes;

// --- frame courses -------------------------------------------------------------

// Frame numbers (from 1) at which a course's flag is set, and the last frame.
struct DotRun {
  std::vector<int> read_key, fade_out, fade_in, morph;
  int frames = 0;
};

DotRun run_dot_course(std::vector<int> key_frames) {
  DotCourse course;
  DotRun r;
  for (int n = 1; n < 5000; ++n) {
    const bool key = std::find(key_frames.begin(), key_frames.end(), n) != key_frames.end();
    const DotFrame f = course.next(key);
    if (f.read_key) r.read_key.push_back(n);
    if (f.fade_out) r.fade_out.push_back(n);
    if (f.fade_in) r.fade_in.push_back(n);
    if (f.morph) r.morph.push_back(n);
    if (f.last) {
      r.frames = n;
      break;
    }
  }
  return r;
}

std::vector<int> frames(int first, int last) {
  std::vector<int> v;
  for (int n = first; n <= last; ++n) v.push_back(n);
  return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DotCourse, WithoutAKeyDraws903FramesFadingInThenOutInPhaseThree) {
  const DotRun r = run_dot_course({});
  EXPECT_EQ(r.frames, 903);
  EXPECT_EQ(r.fade_in, frames(1, 64));
  EXPECT_EQ(r.fade_out, frames(839, 902));  // t from 237 to 300 in phase 3, which starts in frame 602
  EXPECT_EQ(r.morph, frames(301, 500) + frames(602, 801) + frames(903, 903));
  EXPECT_TRUE(r.read_key.empty());
}

TEST(DotCourse, AKeyInFrameTenIsReadAndFadesOutUntilFrame73) {
  const DotRun r = run_dot_course({10, 11, 40});  // still waiting, then a second key: neither is read
  EXPECT_EQ(r.read_key, std::vector<int>{10});
  EXPECT_EQ(r.fade_out, frames(10, 73));
  EXPECT_EQ(r.fade_in, frames(1, 9));
  EXPECT_EQ(r.frames, 74);
}

TEST(DotCourse, TargetsFollowThePhases) {
  DotCourse course;
  std::vector<ShapeKind> targets;
  for (int n = 1; n <= 903; ++n) {
    const DotFrame f = course.next(false);
    if (n == 300 || n == 301 || n == 602) targets.push_back(f.target);
    EXPECT_EQ(f.a1, n);
    EXPECT_EQ(f.a3, 3 * n);  // never wrapped
  }
  EXPECT_EQ(targets, (std::vector<ShapeKind>{SHAPE_CONE, SHAPE_FLAT, SHAPE_SPHERE}));
}

TEST(SpriteCourse, Draws1003FramesWithAnglesKeptBelow360) {
  SpriteCourse course;
  int drawn = 0;
  std::vector<int> morphs, changes;
  ShapeKind target = SHAPE_CUBE;
  for (int n = 1; n < 5000; ++n) {
    const SpriteFrame f = course.next();
    if (f.leave) break;
    ++drawn;
    for (int16_t a : {f.a1, f.a2, f.a3}) {
      ASSERT_GE(a, 0) << "frame " << n;
      ASSERT_LE(a, 359) << "frame " << n;
    }
    if (n == 179) {
      EXPECT_EQ(f.a2, 358);
    } else if (n == 180) {
      EXPECT_EQ(f.a2, 0);  // 360 lowered in the same step
    }
    if (f.morph) morphs.push_back(n);
    if (f.target != target) changes.push_back(n), target = f.target;
  }
  EXPECT_EQ(drawn, 1003);
  EXPECT_EQ(changes, (std::vector<int>{101, 402, 703}));  // toward the cone, the flat spiral, the sphere
  EXPECT_EQ(morphs, frames(101, 300) + frames(402, 601) + frames(703, 902));
}

// --- the scenes on the emulated PC --------------------------------------------

struct Scene {
  const char* name;
  uint16_t (*run)();
};
const Scene DOTS{"dot_objects", dot_objects_scene};
const Scene SPRITES{"sprite_objects", sprite_objects_scene};

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The picture: a diagonal ramp of colours 0 to 199, and its palette.
void write_picture(pc::Machine& m) {
  const pc::FarPtr bitmap = gfx::shared_bitmap(0);
  ASSERT_EQ(gfx::bitmap_alloc(bitmap, 320, 200, storage::MEM_CONVENTIONAL), 1);
  std::span<uint8_t> p = m.mem.span(gfx::bitmap_at(bitmap)->pixels.base, 64000);
  for (int i = 0; i < 64000; ++i) p[i] = uint8_t((i % 320 + i / 320) % 200);
  gfx::Bitmap* b = gfx::bitmap_at(bitmap);
  for (int i = 0; i < 768; ++i) b->palette[i] = uint8_t((i * 5) % 64);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
  image::GifFile out;
  image::gif_create(out, SPRITE_PICTURE_FILE);
  EXPECT_EQ(image::gif_write(out), 1);
  image::gif_close(&out, 0);
  gfx::bitmap_free(bitmap);
}

// The sprite: an 8 x 8 diamond of colours 200 to 214 in the key colour 224.
void write_sprite(pc::Machine& m) {
  constexpr uint32_t SIZE = gfx::IMAGE_HEADER_BYTES + 64;
  storage::MemoryBlock block = storage::conventional_block(pc::crt::farmalloc(SIZE), SIZE);
  std::span<uint8_t> s = m.mem.span(block.base, SIZE);
  s[0] = 8, s[1] = 0, s[2] = 8, s[3] = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) s[4 + 8 * y + x] = std::abs(2 * x - 7) + std::abs(2 * y - 7) > 8 ? SPRITE_KEY_COLOUR : uint8_t(200 + x + y);
  image::AimFile aim;
  image::aim_create(aim, SPRITE_FILE);
  image::aim_write(aim, block, SIZE);
  EXPECT_EQ(aim.aim_status, image::AIM_OK);
  image::aim_close(&aim, 0);
  pc::crt::farfree(block.base);
}

class ObjectScene : public scenetest::SceneTest {
 protected:
  // The scene files, and those of the object scenes made with the program's writers.
  pc::Machine& start(uint32_t factor, std::initializer_list<const char*> without = {}) {
    pc::Machine& m = SceneTest::start(factor);
    std::vector<uint8_t> colours(768);
    for (int i = 0; i < 768; ++i) colours[i] = uint8_t(i / 3 >> (2 + i % 3));
    std::ofstream(drive_ / DOT_PALETTE_FILE, std::ios::binary).write(reinterpret_cast<const char*>(colours.data()), 768);
    write_picture(m);
    write_sprite(m);
    for (const char* name : without) std::filesystem::remove(drive_ / name);
    return m;
  }
  double emulated_seconds(const Scene& scene, uint16_t expected = 1) {
    const uint64_t t0 = machine().clock.now();
    EXPECT_EQ(scene.run(), expected);
    return double(machine().clock.now() - t0) / 1e9;
  }
};

struct RunCase {
  Scene scene;
  uint32_t factor;
  double shortest, longest;  // emulated seconds
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.scene.name << "_factor_" << c.factor; }

class ObjectSceneRun : public ObjectScene, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ObjectSceneRun, LastsItsBandEndsBlackAndGivesBackAllItTook) {
  const RunCase& c = GetParam();
  start(c.factor);
  const storage::MemoryStats before = memory();
  const double seconds = emulated_seconds(c.scene);
  EXPECT_GE(seconds, c.shortest);
  EXPECT_LE(seconds, c.longest);
  EXPECT_EQ(host_.out, "");
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  EXPECT_FALSE(machine().keyboard.waiting());
  gfx::gfx_stop();
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free);
  EXPECT_EQ(after.expanded_free, before.expanded_free);
  EXPECT_EQ(after.handles_free, before.handles_free);
}

// Factor 5 on the default profile lasts what the scene did on that machine;
// factor 1 (no waits) is only bounded.
INSTANTIATE_TEST_SUITE_P(Scenes, ObjectSceneRun,
                         ::testing::Values(RunCase{DOTS, 5, 8, 25}, RunCase{DOTS, 1, 1, 40},
                                           RunCase{SPRITES, 5, 5, 18}, RunCase{SPRITES, 1, 1, 40}));

TEST_F(ObjectScene, DotsReadTheFirstKeyAndLeaveTheSecond) {
  start(5);
  machine().keyboard.press_now(pc::keys::SPACE);
  machine().keyboard.press_now(pc::keys::ESC);
  const double seconds = emulated_seconds(DOTS);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(pc::crt::bioskey(0) >> 8, pc::keys::ESC.scan);
  EXPECT_FALSE(machine().keyboard.waiting());
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));  // 64 fade-out frames, from frame 1
  EXPECT_LT(seconds, 2.5);  // 65 frames, not 903
}

TEST_F(ObjectScene, SpritesDrawTheFirstFrameThenFadeWithTheKeyLeftWaiting) {
  start(5);
  machine().keyboard.press_now(pc::keys::SPACE);
  const double seconds = emulated_seconds(SPRITES);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  // 64 waits of 5 ticks at rate 18 (1518 a second), one after the frame and one per step.
  EXPECT_GE(seconds, 64 * 5 / 1518.0);
  EXPECT_LT(seconds, 1.0);
  // The picture with sprites over it: a few pixels of sprite colours, the rest the picture.
  const std::vector<uint8_t> shown = screen();
  int sprite_pixels = 0;
  for (int i = 0; i < 64000; ++i) {
    const uint8_t picture = uint8_t((i % 320 + i / 320) % 200);
    if (shown[i] == picture) continue;
    ASSERT_GE(shown[i], 200) << i;
    ++sprite_pixels;
  }
  EXPECT_GT(sprite_pixels, 0);
  EXPECT_LE(sprite_pixels, 50 * 64);
}

// --- a sprite at the top left --------------------------------------------------

TEST_F(ObjectScene, ASpriteLeftOfAndAboveTheBitmapIsClippedNotRejected) {
  start(5);
  const pc::FarPtr work = gfx::shared_bitmap(1);
  ASSERT_EQ(gfx::bitmap_alloc(work, 320, 200, storage::MEM_CONVENTIONAL), 1);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, work);
  gfx::gfx_clear();
  // A 4 x 4 sprite: colour 10 + 4 row + column, the last of row 2 the key colour.
  const pc::FarPtr sprite = pc::crt::farmalloc(gfx::IMAGE_HEADER_BYTES + 16);
  std::span<uint8_t> s = machine().mem.span(sprite, gfx::IMAGE_HEADER_BYTES + 16);
  s[0] = 4, s[1] = 0, s[2] = 4, s[3] = 0;
  for (int i = 0; i < 16; ++i) s[4 + i] = uint8_t(10 + i);
  s[4 + 4 * 2 + 3] = SPRITE_KEY_COLOUR;
  PointCloud cloud;
  cloud.rotated[0] = {-162, -72, 0};  // top left corner at (-2, -2)
  for (int i = 1; i < SHAPE_POINTS; ++i) cloud.rotated[i] = {1000, 1000, 0};  // wholly outside
  for (int i = 0; i < SHAPE_POINTS; ++i) cloud.order[i] = uint16_t(i);
  const uint16_t error = gfx::gfx_last_error();
  sprite_objects_draw(cloud, sprite);
  EXPECT_EQ(gfx::gfx_last_error(), error);
  std::span<uint8_t> p = machine().mem.span(gfx::bitmap_at(work)->pixels.base, 64000);
  // Rows 2 and 3, columns 2 and 3 of the sprite land at (0, 0) to (1, 1); the key colour leaves 0.
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[320], p[321], p[322], p[640]}),
            (std::vector<uint8_t>{20, 0, 0, 24, 25, 0, 0}));
  pc::crt::farfree(sprite);
  gfx::bitmap_free(work);
}

// --- start-up failures -------------------------------------------------------

enum class Fault { MISSING, SHORT, LOW_MEMORY, HUGE_SPRITE };

struct FailureCase {
  Scene scene;
  Fault fault;
  const char* file;  // the file missing or cut short
  const char* message;
  uint32_t keep = 0;  // LOW_MEMORY: far heap bytes left
  bool in_volume = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.scene.name << " " << int(c.fault) << " " << c.file << " " << c.keep << (c.in_volume ? " in a volume" : "");
}

class ObjectSceneFailure : public ObjectScene, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ObjectSceneFailure, PrintsItsLineReleasesEverythingAndTheSequenceGoesOn) {
  const FailureCase& c = GetParam();
  if (c.fault == Fault::MISSING)
    start(5, {c.file});
  else
    start(5);
  if (c.fault == Fault::SHORT) shorten(c.file, 100);
  if (c.fault == Fault::HUGE_SPRITE) {
    std::vector<uint8_t> f = file_bytes(drive_ / c.file);
    f[8] = 0x7F;  // an unpacked size near 2 GB
    std::ofstream(drive_ / c.file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  }
  if (c.in_volume) pack_into_volume();
  if (c.fault == Fault::LOW_MEMORY) pc::crt::farmalloc(machine().heap.largest_free() - c.keep);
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
constexpr char NO_MEMORY[] = "\nNot enough memory!";

const FailureCase FAILURES[] = {
    FailureCase{DOTS, Fault::MISSING, "vecs.col", "\nCan't open file vecs.col !"},
    FailureCase{DOTS, Fault::SHORT, "vecs.col", "\nCan't read file vecs.col !"},
    FailureCase{DOTS, Fault::LOW_MEMORY, "", NO_MEMORY, 30000},   // no frame bitmap
    FailureCase{DOTS, Fault::LOW_MEMORY, "", NO_MEMORY, 100000},  // a frame bitmap but no spare
    FailureCase{DOTS, Fault::MISSING, "vga.drv", NO_DRIVER},
    FailureCase{SPRITES, Fault::LOW_MEMORY, "", NO_MEMORY, 30000},  // no picture bitmap
    FailureCase{SPRITES, Fault::LOW_MEMORY, "", NO_MEMORY, 100000},  // a picture bitmap but no work bitmap
    FailureCase{SPRITES, Fault::MISSING, "kvlab.gif", "\nCan't open file kvlab.gif !"},
    FailureCase{SPRITES, Fault::MISSING, "sf01.aim", "\nCan't open file sf01.aim !"},
    FailureCase{SPRITES, Fault::HUGE_SPRITE, "sf01.aim", "Not enough free memory.\n\n"},
    FailureCase{SPRITES, Fault::MISSING, "vga.drv", NO_DRIVER}};

std::vector<FailureCase> in_files_and_in_a_volume() {
  std::vector<FailureCase> cases(std::begin(FAILURES), std::end(FAILURES));
  for (FailureCase c : FAILURES) {
    c.in_volume = true;
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Messages, ObjectSceneFailure, ::testing::ValuesIn(in_files_and_in_a_volume()));

// The scene does not look at how the picture decoded or the sprite unpacked;
// a sprite whose header does not fit its block is not drawn.
class ObjectSceneShortFile : public ObjectScene, public ::testing::WithParamInterface<const char*> {};

TEST_P(ObjectSceneShortFile, RunsWithWhatWasReadAndGivesBackAllItTook) {
  start(5);
  shorten(GetParam(), 20);  // past the header, a few bytes into the data
  machine().keyboard.press_now(pc::keys::SPACE);
  const storage::MemoryStats before = memory();
  EXPECT_EQ(sprite_objects_scene(), 1);
  EXPECT_EQ(host_.out, "");
  gfx::gfx_stop();
  EXPECT_EQ(memory().far_heap_free, before.far_heap_free);
}

INSTANTIATE_TEST_SUITE_P(Files, ObjectSceneShortFile, ::testing::Values("kvlab.gif", "sf01.aim"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

// --- the exact picture at three emulated times --------------------------------

struct HashCase {
  Scene scene;
  std::array<double, 3> seconds;  // emulated time since power-on
  std::array<uint64_t, 3> hashes;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.scene.name; }

class ObjectFrameHashes : public ObjectScene, public ::testing::WithParamInterface<HashCase> {};

TEST_P(ObjectFrameHashes, PicturesAtFixedTimesAreUnchanged) {
  const HashCase& c = GetParam();
  for (double s : c.seconds) host_.probe_ns.push_back(uint64_t(s * 1e9));
  start(5);
  EXPECT_EQ(c.scene.run(), 1);
  ASSERT_EQ(host_.hashes.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(host_.hashes[i], c.hashes[i]) << c.scene.name << " at " << c.seconds[i] << " s: 0x" << std::hex
                                            << host_.hashes[i];
}

// Recomputed whenever the art of the volume or the VGA's frames change.
INSTANTIATE_TEST_SUITE_P(Scenes, ObjectFrameHashes,
                         ::testing::Values(HashCase{DOTS, {1.0, 6.0, 12.0}, {0xbf308344d80aa25b, 0xde192f4d13493943, 0xd848a2c42de2b811}},
                                           HashCase{SPRITES, {1.0, 3.0, 5.0}, {0x6fa6718cc0f4d1bf, 0xadc23d70cfbd20a0, 0x43a076fa10fc61b1}}));

}  // namespace
