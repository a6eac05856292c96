// Graphics from start to stop, as a scene uses it: the driver read from inside
// a volume, every primitive drawn on the screen and on a bitmap, the palette
// read back, and the stop that leaves the PC in text mode with nothing held.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/bitmap_copy.h"
#include "gfx/gfx_fixture.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "support/same_pixels.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using GraphicsLifetime = GfxTest;

void draw_everything() {
  gfx_clear();
  gfx_put_pixel(1, 2, 3);
  gfx_line(0, 0, 100, 60, 4);
  gfx_fill_box(10, 10, 50, 40, 5);
  gfx_rectangle(60, 60, 90, 80, 6);
  gfx_ellipse(150, 100, 20, 10, 7);
  gfx_filled_ellipse(200, 100, 3, 3, 255);
  gfx_scroll(SCROLL_UP, 1);
  gfx_clear_viewport();
  gfx_line(0, 199, 319, 0, 8);
}

TEST_F(GraphicsLifetime, StartsFromTheVolumeDrawsAndStopsCleanly) {
  const int16_t volume = storage::volume_create("kvdemo.vol");
  ASSERT_NE(volume, 0);
  ASSERT_EQ(storage::volume_import("vga.drv", "vga.drv"), 1);
  std::filesystem::remove(drive_ / "vga.drv");  // only the volume holds it now
  const uint32_t free_before = machine().heap.free_bytes();

  start();
  const pc::FarPtr bitmap = shared_bitmap(0);
  ASSERT_EQ(bitmap_alloc(bitmap, 320, 200, storage::MEM_CONVENTIONAL), 1);
  gfx_select_target(TARGET_BITMAP, bitmap);
  draw_everything();
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  gfx_select_target(TARGET_SCREEN);
  draw_everything();
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_TRUE(kvtest::same_pixels(screen(), pixels(bitmap)));

  const pc::FarPtr palette = buffer(768);
  gfx_get_palette(palette);
  std::vector<uint8_t> read_back(768);
  machine().mem.load(palette, read_back);
  EXPECT_TRUE(std::equal(read_back.begin(), read_back.end(), machine().vga.dac().begin()));
  // Drawn as the scenes do each frame: the bitmap to the screen.
  gfx_blit_to_screen(bitmap, 0, 0, 320, 200, 0, 0, WRITE_COPY);
  EXPECT_EQ(gfx_last_error(), GFX_OK);

  EXPECT_EQ(bitmap_free(bitmap), 1);
  machine().heap.farfree(palette);
  gfx_stop();
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  EXPECT_EQ(machine().heap.free_bytes(), free_before);
  EXPECT_TRUE(resident_driver_name().empty());
  EXPECT_EQ(storage::volume_unmount(volume), 1);
}

TEST_F(GraphicsLifetime, TimeOnTheScreenIsPaidOnTheVideoBus) {
  start();
  const pc::FarPtr bitmap = make_bitmap(320, 200);
  const uint64_t before = machine().clock.now();
  gfx_blit_to_screen(bitmap, 0, 0, 320, 200, 0, 0, WRITE_COPY);
  const uint64_t blit = machine().clock.now() - before;
  // 16000 double-word writes on the local bus at least, and no more than
  // twice that with the mapping of each row.
  const uint64_t bus = 16000ull * machine().profile().video.write_ns;
  EXPECT_GE(blit, bus);
  EXPECT_LE(blit, 2 * bus);
}

}  // namespace
