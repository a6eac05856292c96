// Palette, attribute table and background colour on the screen and on bitmaps.
#include <gtest/gtest.h>

#include <numeric>

#include "gfx/gfx_fixture.h"
#include "gfx/palette.h"
#include "gfx/targets.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using Palettes = GfxTest;

std::vector<uint8_t> ramp() {
  std::vector<uint8_t> p(768);
  // Values stay within 0 to 63, the range of a 6-bit DAC component. Neighbours always differ, so a
  // palette shifted by one byte would not compare equal: the first two colours are 0, 7, 14 and
  // 21, 28, 35.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 7) % 64);
  return p;
}

TEST_F(Palettes, ScreenPaletteGoesThroughTheDac) {
  start();
  const pc::FarPtr in = buffer(768), out = buffer(768);
  machine().mem.store(in, ramp());
  // The time is taken before the call because the port writes advance the machine's clock: one for
  // the starting index and 768 for the components.
  const uint64_t before = machine().clock.now();
  gfx_set_palette(in);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_TRUE(std::equal(machine().vga.dac().begin(), machine().vga.dac().end(), ramp().begin()));
  // 769 port writes at the profile's port cost.
  EXPECT_GE(machine().clock.now() - before, 769u * machine().profile().io_ns);
  gfx_get_palette(out);
  std::vector<uint8_t> back(768);
  machine().mem.load(out, back);
  EXPECT_EQ(back, ramp());
  gfx_restore_palette();
  EXPECT_TRUE(std::equal(machine().vga.dac().begin(), machine().vga.dac().end(),
                         graphics_state().saved_palette));
}

TEST_F(Palettes, BitmapPaletteRoundTripsWhetherOrNotGraphicsIsStarted) {
  // The unstarted pass has to come first, since nothing in the loop stops graphics again.
  for (bool started : {false, true}) {
    if (started) start();
    const pc::FarPtr a = make_bitmap(8, 8), in = buffer(768), out = buffer(768);
    machine().mem.store(in, ramp());
    gfx_select_target(TARGET_BITMAP, a);
    gfx_set_palette(in);
    gfx_get_palette(out);
    EXPECT_EQ(gfx_last_error(), GFX_OK);
    std::vector<uint8_t> back(768);
    machine().mem.load(out, back);
    EXPECT_EQ(back, ramp()) << started;
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bitmap_at(a)->palette));
    gfx_select_target(TARGET_SCREEN);
  }
}

TEST_F(Palettes, ScreenPaletteWithoutGraphicsLeavesTheBufferUntouched) {
  const pc::FarPtr out = buffer(768);
  // 5Ah is 90, above any 6-bit component, so even one byte read from the DAC would show.
  const std::vector<uint8_t> marks(768, 0x5A);
  machine().mem.store(out, marks);
  gfx_get_palette(out);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  std::vector<uint8_t> back(768);
  machine().mem.load(out, back);
  EXPECT_EQ(back, marks);
}

TEST_F(Palettes, AttributesReachTheControllerOnlyOnTheScreen) {
  start();
  std::vector<uint8_t> table(18);
  std::iota(table.begin(), table.begin() + 16, uint8_t(0));
  table[16] = 16;
  table[17] = 0;
  // Reversed, the table sends 15 to register 0, which holds 0 until then, so the bitmap call and
  // the screen call can be told apart. Entry 16 belongs to register 11h, not 10h.
  std::reverse(table.begin(), table.begin() + 16);
  const pc::FarPtr in = buffer(18), out = buffer(18);
  machine().mem.store(in, table);
  const pc::FarPtr a = make_bitmap(8, 8);
  gfx_select_target(TARGET_BITMAP, a);
  graphics_state().last_error = 0;
  gfx_set_attributes(in);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_EQ(machine().vga.attribute(0), 0);
  gfx_select_target(TARGET_SCREEN);
  gfx_set_attributes(in);
  EXPECT_EQ(machine().vga.attribute(0), 15);
  EXPECT_EQ(machine().vga.attribute(0x11), 16);
  // Loading the attribute registers cuts the display off until the controller's address is written
  // with its video enable bit set, so a missing last write would leave the screen blank.
  EXPECT_FALSE(machine().vga.blanked());
  gfx_get_attributes(out);
  std::vector<uint8_t> back(18);
  machine().mem.load(out, back);
  EXPECT_EQ(back, table);
  gfx_restore_attributes();
  EXPECT_EQ(machine().vga.attribute(0), graphics_state().saved_attributes[0]);
}

TEST_F(Palettes, BackgroundGoesToTheDriverOnEveryTarget) {
  gfx_set_background(3);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  start();
  const pc::FarPtr a = make_bitmap(8, 8);
  gfx_select_target(TARGET_BITMAP, a);
  // Unlike the attribute table, this value reaches register 11h while a bitmap is selected.
  gfx_set_background(42);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_EQ(machine().vga.attribute(0x11), 42);
  EXPECT_EQ(gfx_get_background(), 42);
}

}  // namespace
