// The face and fire scene on the emulated PC: the fire phase's frames and
// strips, every failure path with its line in text mode and nothing kept,
// and a whole run.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scene_fixture.h"
#include "scenes/face/face_scene.h"
#include "scenes/face/fire_phase.h"

namespace {

using namespace scenes;

// --- the fire phase -----------------------------------------------------------

class FirePhase : public scenetest::SceneTest {
 protected:
  // Strips so wide (200 pixels and more) that the last ones are still on
  // the screen after 940 frames, written over the built ones with the
  // program's animation writer.
  void write_wide_strips() {
    pc::Machine& m = machine();
    for (uint16_t k = 0; k < FACE_STRIPS; ++k) {
      const uint16_t w = uint16_t(200 + 8 * k), h = 30;
      std::vector<uint8_t> block(gfx::IMAGE_HEADER_BYTES + size_t(w) * h);
      block[0] = uint8_t(w), block[1] = uint8_t(w >> 8), block[2] = uint8_t(h);
      for (size_t i = gfx::IMAGE_HEADER_BYTES; i < block.size(); ++i)
        block[i] = uint8_t(1 + (i * (k + 3) / 7) % 250);
      const pc::FarPtr buffer = pc::c_runtime::farmalloc(uint32_t(block.size()));
      m.mem.store(buffer, block);
      storage::MemoryBlock source = storage::conventional_block(buffer, uint32_t(block.size()));
      image::AimFile aim;
      image::aim_create(aim, strip_name(k));
      image::aim_write(aim, source, uint32_t(block.size()));
      ASSERT_EQ(aim.aim_status, image::AIM_OK);
      image::aim_close(&aim, 0);
      pc::c_runtime::farfree(buffer);
    }
  }
  static std::string strip_name(uint16_t k) {
    char name[8];
    std::snprintf(name, sizeof name, "%02u.aim", unsigned(k + 1));
    return name;
  }
  // The fifteen strips unpacked into far-heap blocks, as the scene loads them.
  void load_strips() {
    for (uint16_t k = 0; k < FACE_STRIPS; ++k) {
      image::AimFile* aim = image::aim_open(nullptr, strip_name(k));
      ASSERT_EQ(aim->aim_status, image::AIM_OK) << strip_name(k);
      const uint32_t size = aim->header.unpacked_size;
      strips_[k] = pc::c_runtime::farmalloc(size);
      storage::MemoryBlock block = storage::conventional_block(strips_[k], size);
      EXPECT_EQ(aim->unpack_at(block, 0), image::AIM_OK);
      image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
    }
  }
  uint16_t run_fire() {
    EXPECT_EQ(gfx::gfx_start("vga.drv", 0), 1);
    const pc::FarPtr frame = gfx::shared_bitmap(0);
    EXPECT_EQ(gfx::bitmap_alloc(frame, 320, 200, storage::MEM_CONVENTIONAL), 1);
    const uint16_t frames = fire_phase(strips_, frame);
    const std::span<uint8_t> half = machine().mem.span(gfx::bitmap_at(frame)->pixels.base, 32000);
    bitmap_half_.assign(half.begin(), half.end());
    return frames;
  }
  uint8_t strip_pixel(uint16_t k, uint32_t row, uint32_t col) {
    const uint16_t w = gfx::image_width(strips_[k]);
    return machine().mem.read8(strips_[k].plus(gfx::IMAGE_HEADER_BYTES + row * w + col));
  }

  std::array<pc::FarPtr, FACE_STRIPS> strips_{};
  std::vector<uint8_t> bitmap_half_;
};

TEST_F(FirePhase, RunsItsFramesAndLeavesTheStripsThatStillReachTheScreen) {
  start(5);
  write_wide_strips();
  load_strips();
  EXPECT_EQ(run_fire(), FIRE_FRAMES);
  const std::vector<uint8_t> s = screen();
  EXPECT_TRUE(std::equal(bitmap_half_.begin(), bitmap_half_.end(), s.begin() + 32000))
      << "screen rows 100 to 199 are the bitmap's rows 0 to 99";

  // The last frame drew the strips from 320 - 4 x 939.
  int left = 320 - STRIP_STEP * (FIRE_FRAMES - 1);
  int shown = 0;
  for (uint16_t k = 0; k < FACE_STRIPS && left <= 320; ++k) {
    const int w = gfx::image_width(strips_[k]), h = gfx::image_height(strips_[k]);
    for (int col = std::max(left, 0); col < std::min(left + w, 320); ++col, ++shown)
      for (int row = 0; row < h; ++row)
        ASSERT_EQ(s[320 * (100 + STRIP_TOP + row) + col], strip_pixel(k, row, col - left))
            << "strip " << k << " at screen column " << col;
    left += w + STRIP_SPACING;
  }
  EXPECT_GT(shown, 0) << "the strips reach past 3760 pixels";
}

TEST_F(FirePhase, AKeyWaitingBeforeTheFireEndsItAfterOneFrame) {
  start(5);
  load_strips();
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(run_fire(), 1);
  EXPECT_TRUE(machine().keyboard.waiting()) << "the key is not read";
  const std::vector<uint8_t> s = screen();
  EXPECT_TRUE(std::equal(bitmap_half_.begin(), bitmap_half_.end(), s.begin() + 32000));
  // One frame: the seed rows filtered once, nothing above row 45 but the
  // strips, and the first strip at 320, off the screen.
  EXPECT_TRUE(std::all_of(bitmap_half_.begin(), bitmap_half_.begin() + 14400,
                          [](uint8_t v) { return v == 0; }));
}

// --- failures -------------------------------------------------------------------

// OVERSIZED: a file whose picture header claims 32768 columns of 30 rows
// over 100 bytes of pixels. HEADER_ONLY: the file's first 13 bytes.
// CODE_SIZE: a code-size byte of 12. UNPACKED_LARGER: a header whose
// unpacked size is 5000 bytes more than the payload holds.
enum class Fault {
  MISSING,
  SHORT,
  OVERSIZED,
  HEADER_ONLY,
  CODE_SIZE,
  UNPACKED_LARGER,
  NO_BITMAP_MEMORY,
  NO_TITLE_MEMORY,
  NO_STRIP_MEMORY
};

struct FaceFailure {
  const char* name;
  Fault fault;
  const char* file;
  const char* message;
  bool face_shown;  // the face was on the screen before the failure
};

void PrintTo(const FaceFailure& c, std::ostream* os) { *os << c.name; }

class FaceSceneFailure : public scenetest::SceneTest,
                         public ::testing::WithParamInterface<FaceFailure> {
 protected:
  // Leaves `bytes` of the largest free block, for the memory cases.
  void leave_free(uint32_t bytes) {
    EXPECT_FALSE(pc::c_runtime::farmalloc(machine().heap.largest_free() - bytes).is_null());
  }
  // The unpacked size in an animation file's header on C:.
  uint32_t unpacked_size(const char* name) {
    std::ifstream in(drive_ / name, std::ios::binary);
    image::AimHeader header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    return header.unpacked_size;
  }

  // Bytes of a file on C: from offset `at` on.
  void patch(const char* name, std::streamoff at, std::vector<uint8_t> bytes) {
    std::fstream f(drive_ / name, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void write_oversized(const char* name) {
    std::vector<uint8_t> block(gfx::IMAGE_HEADER_BYTES + 100, 7);
    block[0] = 0x00, block[1] = 0x80, block[2] = 30, block[3] = 0;
    const pc::FarPtr buffer = pc::c_runtime::farmalloc(uint32_t(block.size()));
    machine().mem.store(buffer, block);
    storage::MemoryBlock source = storage::conventional_block(buffer, uint32_t(block.size()));
    image::AimFile aim;
    image::aim_create(aim, name);
    image::aim_write(aim, source, uint32_t(block.size()));
    ASSERT_EQ(aim.aim_status, image::AIM_OK);
    image::aim_close(&aim, 0);
    pc::c_runtime::farfree(buffer);
  }

  // The characters of the text screen, row after row, without spaces at row ends.
  std::string text_screen() {
    std::string text;
    for (int row = 0; row < 25; ++row) {
      std::string line;
      for (int col = 0; col < 80; ++col)
        line += char(machine().mem.read8_linear(pc::VGA_TEXT_BASE + 2 * (row * 80 + col)));
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    return text;
  }
};

TEST_P(FaceSceneFailure, StopsGraphicsPrintsItsLineAndReleasesEverything) {
  const FaceFailure& c = GetParam();
  start(5, c.fault == Fault::MISSING ? std::initializer_list<const char*>{c.file}
                                     : std::initializer_list<const char*>{});
  if (c.fault == Fault::SHORT) shorten(c.file, 100);
  if (c.fault == Fault::OVERSIZED) write_oversized(c.file);
  if (c.fault == Fault::HEADER_ONLY) shorten(c.file, sizeof(image::AimHeader));
  if (c.fault == Fault::CODE_SIZE) patch(c.file, sizeof(image::AimHeader), {12});
  if (c.fault == Fault::UNPACKED_LARGER) {
    const uint32_t size = unpacked_size(c.file) + 5000;
    patch(c.file, offsetof(image::AimHeader, unpacked_size),
          {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)});
  }
  // Room for the bitmap and what comes before the block that cannot be had
  // (with a heap header of up to 16 bytes each), and half of that block.
  constexpr uint32_t BITMAP = 64000 + 16;
  const uint32_t title = unpacked_size("another.aim") + 16;
  uint32_t six_strips = 0;
  for (const char* strip : {"01.aim", "02.aim", "03.aim", "04.aim", "05.aim", "06.aim"})
    six_strips += unpacked_size(strip) + 16;
  if (c.fault == Fault::NO_BITMAP_MEMORY) leave_free(BITMAP / 2);
  if (c.fault == Fault::NO_TITLE_MEMORY) leave_free(BITMAP + title / 2);
  if (c.fault == Fault::NO_STRIP_MEMORY)
    leave_free(BITMAP + title + six_strips + unpacked_size("07.aim") / 2);
  const storage::MemoryStats before = memory();
  EXPECT_EQ(face_scene(), 0);
  EXPECT_EQ(host_.out, c.message);
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  std::string line = c.message;
  line.erase(0, line.find_first_not_of('\n'));
  line.erase(line.find_last_not_of('\n') + 1);
  EXPECT_NE(text_screen().find(line), std::string::npos) << "printed in text mode:\n"
                                                         << text_screen();
  EXPECT_FALSE(machine().faults.any()) << machine().faults.messages().front();
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free);
  EXPECT_EQ(after.expanded_free, before.expanded_free);
  EXPECT_EQ(after.handles_free, before.handles_free);
  // The face picture stays in video memory when it was shown (mode 3 keeps A000).
  const std::vector<uint8_t> s = screen();
  const bool face = std::any_of(s.begin(), s.end(), [](uint8_t v) { return v != 0; });
  EXPECT_EQ(face, c.face_shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FaceSceneFailure,
    ::testing::Values(
        FaceFailure{"no_driver", Fault::MISSING, "vga.drv",
                    "\nCan't setup video mode or can't find driver 'vga.drv'!", false},
        FaceFailure{"no_bitmap_memory", Fault::NO_BITMAP_MEMORY, "", "\nNot enough memory!", false},
        FaceFailure{"no_face", Fault::MISSING, "face.gif", "\nCan't open file face.gif !", false},
        FaceFailure{"no_palette", Fault::MISSING, "another.col", "\nCan't open file another.col !",
                    true},
        FaceFailure{"short_palette", Fault::SHORT, "another.col", "\nCan't read file another.col !",
                    true},
        FaceFailure{"no_title", Fault::MISSING, "another.aim", "\nCan't open file another.aim !",
                    true},
        FaceFailure{"no_title_memory", Fault::NO_TITLE_MEMORY, "", "Not enough free memory.\n\n",
                    true},
        FaceFailure{"short_title", Fault::SHORT, "another.aim", "\nCan't read file another.aim !",
                    true},
        FaceFailure{"oversized_title", Fault::OVERSIZED, "another.aim",
                    "\nCan't read file another.aim !", true},
        FaceFailure{"no_seventh_strip", Fault::MISSING, "07.aim", "\nCan't open file 07.aim !",
                    true},
        FaceFailure{"oversized_seventh_strip", Fault::OVERSIZED, "07.aim",
                    "\nCan't read file 07.aim !", true},
        FaceFailure{"title_header_only", Fault::HEADER_ONLY, "another.aim",
                    "\nCan't read file another.aim !", true},
        FaceFailure{"title_code_size", Fault::CODE_SIZE, "another.aim",
                    "\nCan't read file another.aim !", true},
        FaceFailure{"strip_unpacked_larger", Fault::UNPACKED_LARGER, "07.aim",
                    "\nCan't read file 07.aim !", true},
        FaceFailure{"no_strip_memory", Fault::NO_STRIP_MEMORY, "", "Not enough free memory.\n\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a whole run ---------------------------------------------------------------------

class FaceScene : public scenetest::SceneTest {};

TEST_F(FaceScene, RunsToItsEndWithGraphicsStartedAndABlackPalette) {
  start(5);
  const storage::MemoryStats before = memory();
  const uint64_t t0 = machine().clock.now();
  EXPECT_EQ(face_scene(), 1);
  EXPECT_EQ(host_.out, "");
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  EXPECT_GT(machine().clock.now() - t0, 4'000'000'000u)
      << "940 frames and the scrolls take seconds";
  gfx::gfx_stop();
  const storage::MemoryStats after = memory();
  EXPECT_EQ(after.far_heap_free, before.far_heap_free);
  EXPECT_EQ(after.expanded_free, before.expanded_free);
}

}  // namespace
