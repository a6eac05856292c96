// The tables and frame arithmetic of the plasmas and the water, against
// values worked out by hand from their definitions.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/sine_palette.h"
#include "scenes/plasma/third_plasma_scene.h"
#include "scenes/water/water_scene.h"
#include "scenes/water/water_table_generator.h"

namespace {

using namespace scenes;

// The expected values fit 128 + 128 times the sine or cosine, fraction cut off. The cosine table
// starts at 0 because 128 + 128 is 256, which a byte holds as 0.
TEST(PlasmaWaves, TablesBeginAsComputedWithTheShortTurn) {
  const PlasmaWaves w = plasma_wave_tables();
  const std::array<uint8_t, 8> sin_start{128, 131, 134, 137, 140, 143, 146, 149};
  const std::array<uint8_t, 8> cos_start{0, 255, 255, 255, 255, 255, 254, 254};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(w.sin_table[i], sin_start[i]) << i;
    EXPECT_EQ(w.cos_table[i], cos_start[i]) << i;
  }
}

TEST(PlasmaWaves, FirstFrameColours) {
  const PlasmaWaves w = plasma_wave_tables();
  struct Case {
    uint16_t y, k;
    uint8_t colour;
  };
  // a and b have moved once from their start (50, 90) when the first frame is drawn.
  for (const Case c : {Case{0, 0, 224}, Case{25, 40, 222}, Case{49, 79, 251}})
    EXPECT_EQ(plasma_block_colour(w, 51, 91, c.y, c.k), c.colour) << c.y << "," << c.k;
}

TEST(PlasmaWaves, FrameWidensEachBlockToFourByFour) {
  const PlasmaWaves w = plasma_wave_tables();
  std::vector<uint8_t> pixels(64000, 0xEE);
  plasma_draw_frame(w, 51, 91, std::span<uint8_t, 64000>(pixels.data(), 64000));
  for (uint16_t y : {0, 25, 49})
    for (uint16_t k : {0, 40, 79}) {
      // Block (49, 79) with dy = dx = 3 is pixel 199 * 320 + 319 = 63999, the last on the screen.
      const uint8_t c = plasma_block_colour(w, 51, 91, y, k);
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) ASSERT_EQ(pixels[(4 * y + dy) * 320 + 4 * k + dx], c);
    }
}

TEST(PlasmaWaves, NegativeSumGivesColoursFromTheTop) {
  // Block colours are truncating remainders: a sum of -1 shows as 255, never as 254.
  const PlasmaWaves w = plasma_wave_tables();
  bool saw_negative = false;
  // A colour above 200 is taken as the mark of a negative sum: -1 to -55 become 255 to 201 in a
  // byte.
  for (uint16_t k = 0; k < 80; ++k) saw_negative |= plasma_block_colour(w, 51, 91, 0, k) > 200;
  EXPECT_TRUE(saw_negative);
}

TEST(SecondPlasma, GeneratorValues) {
  struct Case {
    uint16_t r, c;
    uint8_t value;
  };
  for (const Case k : {Case{128, 128, 175}, Case{0, 0, 90}, Case{255, 255, 174}, Case{48, 95, 217},
                       Case{95, 49, 132}})
    EXPECT_EQ(second_plasma_table_value(k.c, k.r), k.value) << k.r << "," << k.c;
}

TEST(SecondPlasma, FirstFrameWindowsAndTopLeftColour) {
  const PlasmaWindows w = second_plasma_windows(0.0f);
  EXPECT_EQ(w.o1, 12383);
  EXPECT_EQ(w.o2, 11985);

  std::vector<uint8_t> table(SECOND_PLASMA_TABLE_BYTES, 0);
  for (uint16_t r = 0; r < 256; ++r)
    for (uint16_t c = 0; c < 256; ++c) table[256 * r + c] = second_plasma_table_value(c, r);
  std::array<uint8_t, 160> row{};
  second_plasma_block_row(table, w, 0, row);
  // o1 = 12383 is row 48, column 95 of the table, and o1 + o2 + 1 = 24369 is row 95, column 49.
  // GeneratorValues has 217 and 132 for them; the sum 349 is 93 in a byte.
  EXPECT_EQ(row[0], 93);
}

TEST(SecondPlasma, WindowsStayInsideTheTableOverTheWholeScene) {
  // Over 2000 frames (factor 5) the highest byte read stays below the padding.
  for (int t = 0; t < 2000; ++t) {
    const PlasmaWindows w = second_plasma_windows(float(t));
    ASSERT_GE(w.o1, 257);
    ASSERT_LE(w.o1, 24415);
    const uint32_t second = uint32_t(w.o1 + w.o2 + 1);
    // The last byte of a window lies 256 * 99 + 159 = 25503 past its first. With o1 at its limit
    // of 24415 the first window ends at 49918; this line checks the second.
    ASSERT_LT(second + 256 * 99 + 159, 50000u) << t;
  }
}

// Red repeats after 64 entries, green after 128 and blue after 256. Red is 31 at entry 0 but 30 at
// 64, which fits a sine just under zero losing its fraction.
TEST(SinePalette, ComponentsAreSinesOfThreePeriods) {
  struct Case {
    uint16_t i;
    PaletteEntry e;
  };
  for (const Case c : {Case{0, {31, 31, 31}}, Case{16, {62, 52, 42}}, Case{32, {31, 62, 52}},
                       Case{48, {0, 52, 59}}, Case{64, {30, 31, 62}}, Case{192, {30, 31, 0}}}) {
    const PaletteEntry e = sine_palette_entry(c.i);
    EXPECT_EQ(e.red, c.e.red) << c.i;
    EXPECT_EQ(e.green, c.e.green) << c.i;
    EXPECT_EQ(e.blue, c.e.blue) << c.i;
  }
}

// The values follow the sine without its sign, so 90 and 270 degrees both give 255. Entries 30 and
// 150 fall on either side of 127.5 through the short pi and round to 127 and 128.
TEST(Water, RippleTableWithTheShortPi) {
  const RippleTable w = water_ripple_table();
  struct Case {
    int i, value;
  };
  for (const Case c : {Case{0, 0}, Case{30, 127}, Case{90, 255}, Case{150, 128}, Case{180, 0},
                       Case{270, 255}, Case{359, 4}})
    EXPECT_EQ(w[c.i], c.value) << c.i;
}

TEST(Water, NegativeSumWrapsWithASeamOfSixteen) {
  const RippleTable w = water_ripple_table();
  // v + p = -1 indexes (65535 mod 360) = 15, not the true remainder 359.
  struct Case {
    uint16_t v;
    int16_t p;
    // For 100 - 200 = -100 the index is 65436 mod 360 = 276, where a true remainder would be 260.
    int index;
  };
  for (const Case c : {Case{0, -1, 15}, Case{100, -200, (65536 - 100) % 360}, Case{1590, -1590, 0},
                       Case{400, 400, 800 % 360}})
    EXPECT_EQ(water_colour(w, c.v, c.p), uint8_t(w[c.index])) << c.v << " " << c.p;
  EXPECT_EQ((65536 - 1) % 360, (359 + 16) % 360);
}

TEST(Water, TableIsTwentyTimesTheDistance) {
  struct Case {
    int16_t x, y;
    // The fraction is cut off: (163, 104) lies 5 from the centre and gives 100, (161, 101) gives
    // 28 from 28.28, and the farthest corner (0, 0) gives 3773 from 3773.6.
    uint16_t value;
  };
  for (const Case c : {Case{160, 100, 0}, Case{163, 104, 100}, Case{161, 101, 28}, Case{0, 0, 3773},
                       Case{319, 199, 3746}})
    EXPECT_EQ(water_table_value(WATER_CENTRE_X, WATER_CENTRE_Y, c.x, c.y), c.value)
        << c.x << "," << c.y;
}

TEST(ThirdPlasma, PassCountsWithFactorOneAndFive) {
  struct Case {
    uint32_t factor;
    // Passes are 35000 times the factor. The fade out takes the last 64 * factor - 1 of them, so
    // at factor 5 it starts at 175000 - 319 = 174681; the fade in and first rotation don't change
    // with the factor.
    uint32_t passes, fade_in, fade_out, first_fade_out, first_rotation;
  };
  for (const Case c : {Case{1, 35000, 64, 63, 34937, 64 * 21 - 1},
                       Case{5, 175000, 64, 319, 174681, 64 * 21 - 1}}) {
    ThirdPlasmaCounters counters;
    uint32_t passes = 0, ins = 0, outs = 0, first_out = 0, first_rotation = 0, rotations = 0;
    bool more = true;
    while (more) {
      // Read before the pass, which moves the counters on.
      const uint32_t f = counters.f;
      const ThirdPlasmaPass p = third_plasma_pass(counters, c.factor);
      ++passes;
      ins += p.fade_in;
      if (p.fade_out && !outs++) first_out = f;
      if (p.rotate && !rotations++) first_rotation = f;
      more = p.more;
    }
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(ins, c.fade_in);
    EXPECT_EQ(outs, c.fade_out);
    EXPECT_EQ(first_out, c.first_fade_out);
    EXPECT_EQ(first_rotation, c.first_rotation);
  }
}

}  // namespace
