// The credits on the emulated PC: what the screen and the palette hold at
// the end, the key it never reads, and its failure paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "image/gif_file.h"
#include "pc/c_runtime.h"
#include "scene_fixture.h"
#include "scenes/credits/credits_scene.h"
#include "support/same_pixels.h"

namespace {

using namespace scenes;

// Runs credits_scene on the emulated machine from a graphics screen that already holds pixels,
// then checks what it leaves in video memory, the palette, the keyboard and the heaps. The failure
// fixture repeats the run with one file removed or the far heap nearly used up. Expected pixels
// come from decoding the GIF again into a bitmap, which allocates memory and changes the graphics
// target, so both tests take their memory figures first.
class CreditsScene : public scenetest::SceneTest {
 protected:
  // The screen as the scene before leaves it: graphics started, a picture.
  void previous_scene_picture() {
    ASSERT_EQ(gfx::gfx_start("vga.drv", 0), 1);
    gfx::gfx_fill_box(10, 10, 300, 190, 7);
  }
  // A picture file decoded by the program's reader, with its top row
  // blanked as the scene blanks it.
  std::vector<uint8_t> shown_picture(const char* name) {
    const pc::FarPtr b = gfx::shared_bitmap(1);
    EXPECT_EQ(gfx::bitmap_alloc(b, 320, 200, storage::MEM_CONVENTIONAL), 1);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, b);
    image::GifFile* gif = image::gif_open(nullptr, name);
    EXPECT_EQ(gif->gif_status, image::GIF_OK);
    EXPECT_EQ(image::gif_read(*gif), 1);
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
    // 64000 is 320 x 200, one byte a pixel. The span points into the machine's memory, so the
    // pixels are copied out before bitmap_free gives the block up.
    const std::span<uint8_t> s = machine().mem.span(gfx::bitmap_at(b)->pixels.base, 64000);
    std::vector<uint8_t> pixels(s.begin(), s.end());
    std::fill_n(pixels.begin(), 320, 0);
    gfx::bitmap_free(b);
    return pixels;
  }
};

TEST_F(CreditsScene, EndsBlackWithTheThirdPictureInVideoMemoryAndTheKeyLeftWaiting) {
  start(5);
  previous_scene_picture();
  // The press is set ahead on the machine's clock, so it arrives during the run. The scene must
  // last past that moment for waiting() to be true at the end.
  machine().keyboard.press(pc::keys::SPACE, machine().clock.now() + 5'000'000'000);
  const storage::MemoryStats before = memory();
  credits_scene();
  EXPECT_EQ(host_.out, "");
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  EXPECT_TRUE(machine().keyboard.waiting()) << "never read";
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free);
  EXPECT_EQ(after.expanded_free, before.expanded_free);
  EXPECT_TRUE(kvtest::same_pixels(screen(), shown_picture("cred03.gif")));
}

struct CreditsFailure {
  const char* name;
  const char* missing;  // or "" for no memory
  const char* message;
  const char* shown;  // the picture left in video memory, if any
};

// GoogleTest prints a parameter through this; without it a failing case would show as raw bytes.
void PrintTo(const CreditsFailure& c, std::ostream* os) { *os << c.name; }

class CreditsSceneFailure : public CreditsScene,
                            public ::testing::WithParamInterface<CreditsFailure> {};

TEST_P(CreditsSceneFailure, StopsGraphicsPrintsItsLineAndReleasesEverything) {
  const CreditsFailure& c = GetParam();
  start(5);
  // Taken before graphics start, so the driver's memory must be back as well. The full run above
  // measures after the start instead, because graphics stay on there.
  const storage::MemoryStats before = memory();
  previous_scene_picture();
  pc::FarPtr hog;
  // The removal has to follow previous_scene_picture, which itself needs vga.drv. The memory case
  // leaves 30000 bytes of the largest block, too few for a 64000-byte bitmap.
  if (*c.missing) std::filesystem::remove(drive_ / c.missing);
  else hog = pc::c_runtime::farmalloc(machine().heap.largest_free() - 30000);
  credits_scene();
  EXPECT_EQ(host_.out, c.message);
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  // Only the memory case holds this block; left allocated, it would count as memory the scene
  // kept.
  if (!hog.is_null()) pc::c_runtime::farfree(hog);
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free) << "bitmap and driver image released";
  EXPECT_EQ(after.expanded_free, before.expanded_free);
  if (*c.shown) {
    EXPECT_TRUE(kvtest::same_pixels(screen(), shown_picture(c.shown)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreditsSceneFailure,
    ::testing::Values(
        CreditsFailure{"no_driver", "vga.drv",
                       "\nCan't setup video mode or can't find driver 'vga.drv'!", ""},
        CreditsFailure{"no_memory", "", "\nNot enough memory!", ""},
        CreditsFailure{"no_first_picture", "cred01.gif", "\nCan't open file cred01.gif !", ""},
        CreditsFailure{"no_second_picture", "cred02.gif", "\nCan't open file cred02.gif !",
                       "cred01.gif"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
