/*
 * Makes picture, animation and palette files from arithmetic patterns, so the scene tests need no
 * artwork. Each writer builds its data on the host, stores it in a far heap buffer of the emulated
 * machine, hands it to the program's own writer and frees the buffer. A seed varies the pattern
 * from file to file. The GIF writer also borrows shared bitmap 1 and the graphics target, and
 * leaves the screen selected. Failures come back as false, and the first one ends the whole run.
 */
#include "picture_fixture.h"

#include <cstdio>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "image/gif_file.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "storage/stream.h"

namespace scenetest {

namespace {

// A palette of its own per picture, every component within 0 to 63.
std::vector<uint8_t> ramp_palette(int seed) {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t((i + seed * 7) % 64);
    p[3 * i + 1] = uint8_t((i / 4 + seed * 13) % 64);
    // Red repeats every 64 entries while green changes every 4, so no two entries of a palette are
    // equal.
    p[3 * i + 2] = uint8_t((255 - i + seed) % 64);
  }
  return p;
}

bool write_gif(const char* name, int seed) {
  pc::Machine& m = pc::machine();
  const pc::FarPtr bitmap = gfx::shared_bitmap(1);
  if (!gfx::bitmap_alloc(bitmap, 320, 200, storage::MEM_CONVENTIONAL)) return false;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
  // Sized for the palette, which reuses it after the 320-byte rows.
  const pc::FarPtr buffer = pc::crt::farmalloc(768);
  std::vector<uint8_t> row(320);
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) row[x] = uint8_t((x / 8 + y / 8) * (seed + 1) + (x ^ y) % 5);
    m.mem.store(buffer, row);
    gfx::gfx_put_row(0, y, 320, buffer, gfx::WRITE_COPY, 0);
  }
  m.mem.store(buffer, ramp_palette(seed));
  // The bitmap is still the target here, so the colours go to its palette; gif_write is passed no
  // picture, so the bitmap must stay selected and allocated until it returns.
  gfx::gfx_set_palette(buffer);
  image::GifFile gif;
  image::gif_create(gif, name);
  const bool written = gif.gif_status == image::GIF_OK && image::gif_write(gif);
  image::gif_close(&gif, 0);
  pc::crt::farfree(buffer);
  gfx::bitmap_free(bitmap);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  return written;
}

// An ImageBlock of width x height whose pixels run through the colours.
bool write_aim(const char* name, uint16_t width, uint16_t height, int seed) {
  pc::Machine& m = pc::machine();
  std::vector<uint8_t> block(4 + size_t(width) * height);
  // Width and height are stored low byte first: 320 becomes 64, 1.
  block[0] = uint8_t(width), block[1] = uint8_t(width >> 8);
  block[2] = uint8_t(height), block[3] = uint8_t(height >> 8);
  // Pixels run from 1 to 250 and are never 0; with seed 1 the first is 1 + 4 x 4 / 7 = 3.
  for (size_t i = 4; i < block.size(); ++i) block[i] = uint8_t(1 + (i * (seed + 3) / 7) % 250);
  const pc::FarPtr buffer = pc::crt::farmalloc(uint32_t(block.size()));
  m.mem.store(buffer, block);
  storage::MemoryBlock source = storage::conventional_block(buffer, uint32_t(block.size()));
  image::AimFile aim;
  image::aim_create(aim, name);
  if (aim.aim_status == image::AIM_OK) image::aim_write(aim, source, uint32_t(block.size()));
  // Read again after the write, so it covers a failed create and a failed write alike.
  const bool written = aim.aim_status == image::AIM_OK;
  image::aim_close(&aim, 0);
  pc::crt::farfree(buffer);
  return written;
}

bool write_palette(const char* name, int seed) {
  pc::Machine& m = pc::machine();
  const pc::FarPtr buffer = pc::crt::farmalloc(768);
  m.mem.store(buffer, ramp_palette(seed));
  storage::Stream* s = storage::stream_create(nullptr, name);
  storage::MemoryBlock block = storage::conventional_block(buffer, 768);
  const bool written = s && s->status == storage::STREAM_OK && s->write(block, 0, 768);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  pc::crt::farfree(buffer);
  return written;
}

}  // namespace

bool write_scene_pictures() {
  bool ok = write_gif("face.gif", 0) && write_palette("another.col", 9) &&
            write_aim("another.aim", 320, TITLE_HEIGHT, 1);
  // k = 0 gives "01.aim", 200 wide, and k = 14 gives "15.aim", 312 wide, still within a 320-pixel
  // row.
  for (uint16_t k = 0; ok && k < 15; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "%02u.aim", unsigned(k + 1));
    ok = write_aim(name, strip_width(k), STRIP_HEIGHT, 2 + k);
  }
  return ok && write_gif("cred01.gif", 1) && write_gif("cred02.gif", 2) && write_gif("cred03.gif", 3) &&
         write_palette("vecs.col", 6) &&
         write_gif("kvlab.gif", 7) && write_aim("sf01.aim", 16, 16, 8);
}

}  // namespace scenetest
