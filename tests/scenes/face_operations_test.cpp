// The face scene's own operations: the text fade through the video BIOS, the
// face's fade with its unsigned compare and its ceiling, the fire's seed
// from the unseeded generator, and the fire filter over one linear array.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "pc/bios.h"
#include "pc/c_runtime.h"
#include "scene_fixture.h"
#include "scenes/face/bios_palette_fade_step.h"
#include "scenes/face/face_palette_fade.h"
#include "scenes/face/fire_filter.h"
#include "scenes/face/fire_seed.h"

namespace {

using namespace scenes;

// Exercises the face scene's operations one at a time, without running the scene. The text fade is
// stepped against the emulated DAC, while the face's fade works on the palette of a bitmap made
// the graphics target. The fire is tested from the inside out: one seed draw and one filtered
// byte, then whole seed rows and filter passes, the last comparing video memory with a plain
// array. Tests on this fixture call start(5) before they touch the machine.
class FaceOperations : public scenetest::SceneTest {
 protected:
  // Calls bios_palette_fade_step (0, 256) until it reports done.
  int calls_to_black() {
    // Counting starts at 1 because the call that reports done ends the loop without reaching the
    // increment. Nothing bounds the loop, so a step that never reports done would hang the test.
    int calls = 1;
    while (!bios_palette_fade_step(0, 256)) ++calls;
    return calls;
  }
  void set_dac(uint8_t value) { machine().vga.dac().fill(value); }

  // A 320 x 200 bitmap as the target, its palette set to `palette`.
  pc::FarPtr bitmap_target(const std::vector<uint8_t>& palette) {
    const pc::FarPtr b = gfx::shared_bitmap(0);
    EXPECT_EQ(gfx::bitmap_alloc(b, 320, 200, storage::MEM_CONVENTIONAL), 1);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, b);
    const pc::FarPtr p = buffer(palette);
    gfx::gfx_set_palette(p);
    return b;
  }
  // Copies host bytes to the far heap, since the palette routines take far pointers. The block
  // belongs to the caller.
  pc::FarPtr buffer(const std::vector<uint8_t>& bytes) {
    const pc::FarPtr p = pc::c_runtime::farmalloc(uint32_t(bytes.size()));
    machine().mem.store(p, bytes);
    return p;
  }
  std::vector<uint8_t> target_palette() {
    const pc::FarPtr p = pc::c_runtime::farmalloc(768);
    gfx::gfx_get_palette(p);
    const std::span<uint8_t> s = machine().mem.span(p, 768);
    std::vector<uint8_t> out(s.begin(), s.end());
    pc::c_runtime::farfree(p);
    return out;
  }
};

// --- bios_palette_fade_step --------------------------------------------------

TEST_F(FaceOperations, TextFadeTakesOneCallMoreThanTheLargestComponent) {
  struct Case {
    const char* name;
    uint8_t fill;
    int calls;
  };
  // A step reports done only if its components were 0 before it. From 1, the first call lowers to
  // 0 and returns 0, and the second finds only zeros: two calls. From 63 it takes 63 lowering
  // calls and one more.
  for (const Case c : {Case{"black", 0, 1}, Case{"one unit", 1, 2}, Case{"full", 63, 64}}) {
    SCOPED_TRACE(c.name);
    start(5);
    set_dac(c.fill);
    EXPECT_EQ(calls_to_black(), c.calls);
    EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  }
}

TEST_F(FaceOperations, TextFadeOfTheStartScreenEndsBlackOneUnitACall) {
  start(5);
  const std::vector<uint8_t> before = dac();
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  EXPECT_EQ(bios_palette_fade_step(0, 256), 0);
  const std::vector<uint8_t> after = dac();
  for (size_t i = 0; i < 768; ++i)
    ASSERT_EQ(after[i], before[i] > 0 ? before[i] - 1 : 0) << "component " << i;
  // One step has already run, so the largest component is now its old value less 1. Adding the
  // final call that finds only zeros gives the old largest value again.
  EXPECT_EQ(calls_to_black(), *std::max_element(before.begin(), before.end()));
}

TEST_F(FaceOperations, TextFadeStepLowersOnlyItsRangeAndCountsItsZeros) {
  start(5);
  set_dac(10);
  // An entry is three bytes, so entries 10 to 14 are bytes 30 to 44. Bytes 29 and 45 are the
  // nearest neighbours outside the range and must keep their 10.
  for (int i = 30; i < 45; ++i) machine().vga.dac()[i] = 0;  // entries 10 to 14 black
  EXPECT_EQ(bios_palette_fade_step(10, 5), 1) << "15 components at 0";
  EXPECT_EQ(dac()[29], 10);
  EXPECT_EQ(dac()[45], 10);
  machine().vga.dac()[30] = 1;
  EXPECT_EQ(bios_palette_fade_step(10, 5), 0) << "one was above 0 before the step";
  EXPECT_EQ(dac()[30], 0);
}

TEST_F(FaceOperations, TextFadeStepTakesTheBiosCrtcPort) {
  start(5);
  // Clearing the stored port first means that the 0x3B4 checked below can only come from the step.
  // It is the monochrome address, so a fixed colour port of 0x3D4 would fail too.
  gfx::graphics_state().crtc_port = 0;
  machine().mem.write16(pc::BDA_CRTC_PORT, 0x3B4);
  bios_palette_fade_step(0, 256);
  EXPECT_EQ(gfx::graphics_state().crtc_port, 0x3B4);
}

// --- face_palette_fade --------------------------------------------------------

struct FadeCase {
  const char* name;
  uint16_t mode;
  // Each value fills all 768 components: before the fade, in the palette faded toward, and
  // expected afterwards.
  uint8_t start, goal, end;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class FaceFade : public FaceOperations, public ::testing::WithParamInterface<FadeCase> {};

// On a bitmap's palette, where components are whole bytes.
TEST_P(FaceFade, EndsWhereTheUnsignedCompareAndTheCeilingSay) {
  const FadeCase& c = GetParam();
  start(5);
  bitmap_target(std::vector<uint8_t>(768, c.start));
  const pc::FarPtr goal = buffer(std::vector<uint8_t>(768, c.goal));
  face_palette_fade(goal, c.mode, 0, 256, 3);
  EXPECT_EQ(target_palette(), std::vector<uint8_t>(768, c.end));
}

// A byte of 200 read as signed is -56, so a signed compare would see it below 0 and never raise
// the component; unsigned, it rises until the ceiling of 63. Starting at 40 with a goal of 20, the
// component is already above its goal and stays. A mode that is neither fade leaves 17 alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, FaceFade,
    ::testing::Values(FadeCase{"in_toward_70_stops_at_63", FADE_IN, 0, 70, 63},
                      FadeCase{"in_toward_200_is_above_not_below_zero", FADE_IN, 0, 200, 63},
                      FadeCase{"in_never_lowers", FADE_IN, 40, 20, 40},
                      FadeCase{"out_of_200_reaches_zero", FADE_OUT, 200, 0, 0},
                      FadeCase{"other_mode_does_nothing", SHIFT_UP, 17, 50, 17}),
    [](const auto& info) { return std::string(info.param.name); });

// --- fire_seed ------------------------------------------------------------------

// The generator unseeded gives 16838, 5758, 10113, 17515, 31051, 5627,
// 23010, 7419, 16212, 4086, 2749, 12767, 9084, 12060, 32225, 17543, ...:
// column 0 draws 5 (keep 0), column 1 draws 1 and then 0, column 4 draws 1
// and then 1 (128), column 8 draws 3 and then 1, columns 9 and 10 draw 5 and
// 7 and keep 128.
TEST_F(FaceOperations, FireSeedFollowsTheUnseededGenerator) {
  start(5);
  const pc::FarPtr b = gfx::shared_bitmap(0);
  // Eleven columns use up the sixteen numbers listed above. Columns 5 to 7 take the six from 7419
  // to 9084, two each, and all end at 0, so the 128 of column 4 does not spread.
  ASSERT_EQ(gfx::bitmap_alloc(b, 11, 100, storage::MEM_CONVENTIONAL), 1);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, b);
  fire_seed();
  storage::MemoryBlock& pixels = gfx::bitmap_at(b)->pixels;
  const std::span<uint8_t> s = machine().mem.span(pixels.base, 1100);
  const std::vector<uint8_t> expected{0, 0, 0, 0, 128, 0, 0, 0, 128, 128, 128};
  // Rows 98 and 99 must be equal: the seeds are drawn once per column and written to both rows. A
  // separate draw for each row would use further numbers and break the match.
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 98 * 11, s.begin() + 99 * 11), expected);
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 99 * 11, s.end()), expected);
  EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 98 * 11, [](uint8_t v) { return v == 0; }));
}

TEST(FireSeed, AColumnKeepsTheSeedBeforeItOrDrawsANewOne) {
  pc::Machine m;
  // Seed 1 gives the same sequence as a generator never seeded, as the C standard requires. The
  // two calls below share that sequence, so their order matters.
  pc::c_runtime::srand(1);
  EXPECT_EQ(next_fire_seed(128), 128) << "16838 draws 5: the seed is kept";
  EXPECT_EQ(next_fire_seed(128), 0) << "5758 draws 1, 10113 draws 0";
}

// --- fire_filter ------------------------------------------------------------------

TEST(FireFilter, AveragesFourBytesBelowLessThreeAndStopsAtZero) {
  struct Case {
    uint8_t left, below, right, far_below, value;
  };
  // The sum is divided by 4 with the remainder dropped, then lowered by 3 but not below 0. So 1 +
  // 2 + 3 + 9 = 15 gives 3 and then 0, while a sum of 16 gives 4 and then 1. A lone 128 gives 32 -
  // 3 = 29.
  for (const Case c : {Case{0, 0, 0, 0, 0}, Case{3, 3, 3, 3, 0}, Case{4, 4, 4, 4, 1},
                       Case{255, 255, 255, 255, 252}, Case{128, 0, 0, 0, 29}, Case{1, 2, 3, 9, 0},
                       Case{1, 2, 3, 10, 1}}) {
    SCOPED_TRACE(int(c.value));
    EXPECT_EQ(fire_value(c.left, c.below, c.right, c.far_below), c.value);
  }
}

// Width 4, one row: byte 0's left neighbour is the last byte of the row
// before row 2, byte 3's right neighbour the first byte of row 3.
TEST(FireFilter, RowEndsTakeTheirNeighboursFromTheAdjacentRows) {
  // Five rows of four bytes: the written row 0 reads around row 2 and from row 4. Byte 0 becomes
  // (40 + 20) / 4 - 3 = 12 and byte 3 becomes 80 / 4 - 3 = 17.
  std::vector<uint8_t> s(20, 0);
  s[7] = 40;   // row 1, last byte: left of byte 0's pair below
  s[12] = 80;  // row 3, first byte: right of byte 3's pair below
  s[16] = 20;  // row 4, byte 0: four rows below byte 0
  fire_filter_bytes(s, 4, 1);
  EXPECT_EQ(s[0], (40 + 0 + 0 + 20) / 4 - 3);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[3], 80 / 4 - 3);
  EXPECT_EQ(s[7], 40) << "rows below the ones written are only read";
}

TEST_F(FaceOperations, FireFilterOnTheScreenMatchesTheBitmapForm) {
  start(5);
  ASSERT_EQ(gfx::gfx_start("vga.drv", 0), 1);
  std::vector<uint8_t> vram(65536);
  // The pattern repeats every 253 bytes, which does not divide the 320-byte row, so neighbouring
  // bytes and rows differ and a read from a wrong offset shows up.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t(i * 7919 % 253);
  std::copy(vram.begin(), vram.end(),
            machine().mem.span_linear(pc::VGA_GRAPHICS_BASE, 65536).begin());
  // This is offset 46384. The 55 rows written end before 63984, and the reads four rows further
  // down end before 65264, inside the 65536-byte window.
  const uint32_t start_at = 145 * 320 - 16;
  fire_filter(pc::FarPtr{uint16_t(start_at), 0xA000}, 320, 55);
  // The span lies over vram itself, so filtering it turns vram into the expected window. Comparing
  // all 65536 bytes then also proves that nothing outside the 55 rows changed.
  std::span<uint8_t> expected(vram.data() + start_at, fire_filter_reach(320, 55));
  fire_filter_bytes(expected, 320, 55);
  const std::span<uint8_t> now = machine().mem.span_linear(pc::VGA_GRAPHICS_BASE, 65536);
  EXPECT_TRUE(std::equal(now.begin(), now.end(), vram.begin()));
  EXPECT_FALSE(machine().faults.any()) << "the reach stays inside the video window";
}

}  // namespace
