// The palette fades: their arithmetic on a copy, and the operations on a
// bitmap target (whose palette is the record's own, no driver needed).
#include <gtest/gtest.h>

#include <numeric>

#include "gfx/bitmap.h"
#include "gfx/targets.h"
#include "scene_fixture.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_resources.h"

namespace {

using namespace scenes;

// Components run 0 to 63 and start over, so entry 21 is 63, 0, 1. The pattern repeats every 64
// entries (192 bytes), which matters wherever two entries are compared.
PaletteBytes ramp() {
  PaletteBytes p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i % 64);
  return p;
}

TEST(FadeComponents, StepsOneUnitAndNeverOvershoots) {
  // One component's start, its goal and its value after a single step; moved is the count the step
  // returns.
  struct Case {
    uint16_t mode;
    uint8_t start, target, after;
    uint16_t moved;
  };
  // The goal of 99 with FADE_OUT shows that fading out runs toward 0 whatever the target holds.
  // Mode 7 is neither fade and moves nothing.
  for (const Case c :
       {Case{FADE_IN, 10, 20, 11, 1}, Case{FADE_IN, 30, 20, 30, 0}, Case{FADE_IN, 20, 20, 20, 0},
        Case{FADE_OUT, 10, 99, 9, 1}, Case{FADE_OUT, 0, 99, 0, 0},
        // compared as signed bytes: 200 is -56, below every target and not above 0
        Case{FADE_OUT, 200, 0, 200, 0}, Case{FADE_IN, 200, 5, 201, 1}, Case{7, 10, 20, 10, 0}}) {
    PaletteBytes work{}, target{};
    // Byte 30 is the first component of entry 10. Its two neighbours are 0 in both buffers, so
    // neither mode moves them and the returned count speaks for this byte alone.
    work[30] = c.start;
    target[30] = c.target;
    EXPECT_EQ(fade_components(work, target, c.mode, 10, 1), c.moved)
        << c.mode << " " << int(c.start);
    EXPECT_EQ(work[30], c.after) << c.mode << " " << int(c.start);
  }
}

TEST(FadeComponents, TouchesOnlyTheRange) {
  PaletteBytes work;
  work.fill(40);
  const PaletteBytes target{};
  // Entries 2 to 4 are bytes 6 to 14, three components each, hence 9 moved.
  EXPECT_EQ(fade_components(work, target, FADE_OUT, 2, 3), 9);
  for (size_t i = 0; i < work.size(); ++i) EXPECT_EQ(work[i], i >= 6 && i < 15 ? 39 : 40) << i;
}

TEST(FadeComponents, RangePastTheLastEntryStopsThere) {
  PaletteBytes work;
  work.fill(1);
  // Only entries 250 to 255 exist: 6 x 3 = 18 components. A range starting at 300 has none.
  EXPECT_EQ(fade_components(work, PaletteBytes{}, FADE_OUT, 250, 100), 18);
  EXPECT_EQ(fade_components(work, PaletteBytes{}, FADE_OUT, 300, 10), 0);
}

TEST(RotateEntries, TwoHundredFiftyFiveTurnsComeBackAndEntryZeroStays) {
  const PaletteBytes start = ramp();
  PaletteBytes work = start;
  rotate_entries_down(work, 1, 255);
  EXPECT_EQ(work[3], start[6]);    // entry 1 takes entry 2
  EXPECT_EQ(work[765], start[3]);  // the last takes the first of the range
  for (int turns = 2; turns <= 255; ++turns) {
    // Checked before the next turn, so the message gives the turns already made. The ramp's
    // 64-entry period does not divide 255, so no smaller number of turns restores it.
    ASSERT_NE(work, start) << turns - 1;
    rotate_entries_down(work, 1, 255);
    ASSERT_EQ(work[0], start[0]);
  }
  EXPECT_EQ(work, start);
}

TEST(ShiftEntries, AnEntryAtItsLimitKeepsItsHue) {
  // All three components of one entry, because a single component at 63 or 0 holds back the whole
  // entry.
  struct Case {
    uint16_t mode;
    std::array<uint8_t, 3> start, after;
  };
  for (const Case c :
       {Case{SHIFT_UP, {63, 10, 10}, {63, 10, 10}}, Case{SHIFT_UP, {62, 10, 0}, {63, 11, 1}},
        Case{SHIFT_DOWN, {5, 0, 9}, {5, 0, 9}}, Case{SHIFT_DOWN, {5, 1, 9}, {4, 0, 8}},
        Case{ROTATE_DOWN, {5, 1, 9}, {5, 1, 9}}}) {
    PaletteBytes work{};
    std::copy(c.start.begin(), c.start.end(), work.begin() + 12);
    shift_entries(work, c.mode, 4, 1);
    EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), work.begin() + 12)) << c.mode;
  }
}

// The operations on a small bitmap as the target.
class PaletteOperations : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    start(1);
    bitmap_ = gfx::shared_bitmap(1);
    ASSERT_EQ(gfx::bitmap_alloc(bitmap_, 8, 8, storage::MEM_CONVENTIONAL), 1);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap_);
  }
  // The screen is selected before the bitmap is freed, so the target never refers to a freed
  // record.
  void TearDown() override {
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    gfx::bitmap_free(bitmap_);
    SceneTest::TearDown();
  }
  // A view into the bitmap record itself: writing through it changes the palette without running
  // any operation or moving the clock.
  std::span<uint8_t, PALETTE_BYTES> palette() {
    return std::span<uint8_t, PALETTE_BYTES>(gfx::bitmap_at(bitmap_)->palette, PALETTE_BYTES);
  }
  void set(const PaletteBytes& p) { std::copy(p.begin(), p.end(), palette().begin()); }
  PaletteBytes now() {
    PaletteBytes p;
    std::copy(palette().begin(), palette().end(), p.begin());
    return p;
  }
  // Every goal goes into the one scene palette buffer, so a second call replaces the goal of the
  // first.
  pc::FarPtr target(const PaletteBytes& p) {
    machine().mem.store(scene_palette(), p);
    return scene_palette();
  }
  // Emulated nanoseconds, not host time, so the results can be compared exactly; 0 means the fade
  // never waited.
  uint64_t elapsed_fade(uint16_t mode, uint16_t count, pc::FarPtr goal) {
    const uint64_t t0 = machine().clock.now();
    palette_fade(goal, mode, 0, count, 3);
    return machine().clock.now() - t0;
  }

  pc::FarPtr bitmap_;
};

TEST_F(PaletteOperations, FadeOfNothingReturnsAtOnce) {
  set(ramp());
  EXPECT_EQ(elapsed_fade(FADE_OUT, 0, scene_palette()), 0u);
  EXPECT_EQ(elapsed_fade(FADE_IN + 5, 256, scene_palette()), 0u);
  EXPECT_EQ(now(), ramp());
}

// The fade makes one more pass than the largest distance, so a palette already at its goal still
// costs one wait.
TEST_F(PaletteOperations, PassesAreTheLargestDistancePlusOne) {
  // At the goal: shown once and waited once; two units away: three times.
  set(PaletteBytes{});
  const uint64_t at_goal = elapsed_fade(FADE_OUT, 256, scene_palette());
  PaletteBytes two{};
  two[100] = 2;
  set(two);
  const uint64_t two_away = elapsed_fade(FADE_OUT, 256, scene_palette());
  EXPECT_EQ(now(), PaletteBytes{});
  EXPECT_GT(at_goal, 0u);
  // Three passes against one; the bounds of 2.5 and 3.5 leave room for overhead but rule out two
  // or four.
  EXPECT_GE(two_away, at_goal * 5 / 2);
  EXPECT_LE(two_away, at_goal * 7 / 2);
}

TEST_F(PaletteOperations, FadeInReachesTheTargetAndKeepsWhatIsAbove) {
  PaletteBytes start{};
  start[0] = 50;  // above its target of 0: stays
  set(start);
  const PaletteBytes goal = ramp();
  palette_fade(target(goal), FADE_IN, 0, 256, 3);
  PaletteBytes expected = goal;
  expected[0] = 50;
  EXPECT_EQ(now(), expected);
}

// SHIFT_UP is a valid mode elsewhere but not a fade, so the step must return before it waits or
// sets anything.
TEST_F(PaletteOperations, StepOfAnotherModeDoesNotTouchThePalette) {
  set(ramp());
  const uint64_t t0 = machine().clock.now();
  palette_fade_step(target(PaletteBytes{}), SHIFT_UP, 0, 256);
  EXPECT_EQ(machine().clock.now(), t0);
  EXPECT_EQ(now(), ramp());
}

TEST_F(PaletteOperations, ShiftStepBrightensWholeEntriesOnly) {
  PaletteBytes p{};
  p[9] = 63, p[10] = 10, p[11] = 10;  // entry 3
  p[12] = 1, p[13] = 2, p[14] = 3;    // entry 4
  set(p);
  palette_shift_step(SHIFT_UP, 3, 2);
  // Entry 3 stays whole because its first component is at 63, although the other two have room;
  // entry 4 goes up by one throughout.
  PaletteBytes expected = p;
  expected[12] = 2, expected[13] = 3, expected[14] = 4;
  EXPECT_EQ(now(), expected);
  const uint64_t t0 = machine().clock.now();
  palette_shift_step(FADE_IN, 3, 2);  // not a shift: nothing read or set
  EXPECT_EQ(machine().clock.now(), t0);
  EXPECT_EQ(now(), expected);
}

// 63 is the highest component value, so 62 steps leave 1 and the next reaches 0. The goal buffer
// is not filled here, since fading out ignores it.
TEST_F(PaletteOperations, SixtyThreeStepsTakeAnyPaletteToBlack) {
  PaletteBytes full;
  full.fill(63);
  set(full);
  for (int i = 0; i < 62; ++i) palette_fade_step(scene_palette(), FADE_OUT, 0, 256);
  EXPECT_EQ(now()[0], 1);
  palette_fade_step(scene_palette(), FADE_OUT, 0, 256);
  EXPECT_EQ(now(), PaletteBytes{});
}

TEST_F(PaletteOperations, RotateCyclesEntriesOneToTheEnd) {
  set(ramp());
  // The range holds 255 entries, so 255 turns bring each back to its place.
  for (int i = 0; i < 255; ++i) palette_rotate(1, 255, ROTATE_DOWN);
  EXPECT_EQ(now(), ramp());
  palette_rotate(1, 255, ROTATE_DOWN + 1);  // no other direction: set again unchanged
  EXPECT_EQ(now(), ramp());
}

TEST_F(PaletteOperations, ChannelFiltersAndBlack) {
  struct Case {
    void (*op)(uint16_t, uint16_t);
    std::array<uint8_t, 3> after;
  };
  for (const Case c : {Case{palette_grey_from_red, {5, 5, 5}}, Case{palette_keep_red, {5, 0, 0}},
                       Case{palette_keep_green, {0, 6, 0}}, Case{palette_keep_blue, {0, 0, 7}}}) {
    // Entries 3 and 4 start alike, so an operation running one entry too far would show: grey
    // would turn the 6 in entry 4 into 5, keeping red or blue into 0.
    PaletteBytes p{};
    p[9] = 5, p[10] = 6, p[11] = 7, p[12] = 5, p[13] = 6, p[14] = 7;
    set(p);
    c.op(3, 1);
    EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), now().begin() + 9));
    EXPECT_EQ(now()[13], 6);  // entry 4 is outside the range
  }
  palette_set_black();
  EXPECT_EQ(now(), PaletteBytes{});
}

TEST_F(PaletteOperations, CopyRangeMovesEntriesBetweenBuffers) {
  const pc::FarPtr src = target(ramp());
  const pc::FarPtr dst = machine().static_data(PALETTE_BYTES);
  // Destination entry 10, source entry 20, two entries: bytes 60 to 65 of the ramp land at 30 to
  // 35.
  palette_copy_range(dst, src, 10, 20, 2);
  PaletteBytes out{};
  machine().mem.load(dst, out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[30 + i], ramp()[60 + i]);
  // The bytes on either side of the copy; the check relies on the new block starting out as zeros.
  EXPECT_EQ(out[29], 0);
  EXPECT_EQ(out[36], 0);
}

}  // namespace
