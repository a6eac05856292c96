/*
 * Keeps the records of off-screen bitmaps and reads image block headers, all through far pointers
 * into emulated memory. bitmap_alloc gives a record its pixel block and size, bitmap_first_pixel
 * maps that block, and bitmap_free returns it and zeroes the size.
 */
#include "gfx/bitmap.h"

#include <cstring>
#include <tuple>

#include "pc/machine.h"

namespace gfx {
namespace {

constexpr uint16_t SHARED_BITMAPS = 2;

struct SharedBitmaps {
  pc::FarPtr first;
};

// Leaves pixels alone, since bitmap_alloc calls this once block_alloc has already filled it in.
void clear_fields(Bitmap& b) {
  b.width = b.height = 0;
  b.viewport_left = b.viewport_top = b.viewport_width = b.viewport_height = 0;
  std::memset(b.palette, 0, sizeof b.palette);
}

}  // namespace

pc::FarPtr shared_bitmap(uint16_t which) {
  auto& shared = pc::machine().program_state<SharedBitmaps>();
  if (shared.first.is_null())
    shared.first = pc::machine().static_data(SHARED_BITMAPS * sizeof(Bitmap));
  // The remainder keeps the index inside the two records: which = 3 gives record 1, 794 bytes
  // after the first.
  return shared.first.plus(uint32_t(which % SHARED_BITMAPS) * sizeof(Bitmap));
}

Bitmap* bitmap_at(pc::FarPtr p) { return pc::machine().mem.object<Bitmap>(p); }

pc::FarPtr bitmap_first_pixel(pc::FarPtr bitmap) {
  storage::MemoryBlock& pixels = bitmap_at(bitmap)->pixels;
  // An allocated bitmap's pages are its own handle's: mapping its start cannot fail.
  std::ignore = storage::block_map(pixels, 0);
  return pixels.window;
}

uint16_t bitmap_alloc(pc::FarPtr bitmap, uint16_t width, uint16_t height, uint16_t kind) {
  Bitmap* b = bitmap_at(bitmap);
  if (!b) return 0;
  // Widened before multiplying, as 320 x 240 = 76800 no longer fits 16 bits.
  if (!storage::block_alloc(b->pixels, uint32_t(width) * height, kind)) {
    graphics_state().last_error = GFX_NO_MEMORY;
    return 0;
  }
  clear_fields(*b);
  b->width = b->viewport_width = width;
  b->height = b->viewport_height = height;
  return 1;
}

uint16_t bitmap_free(pc::FarPtr bitmap) {
  Bitmap* b = bitmap_at(bitmap);
  // When the block cannot be freed, the record keeps its size and palette.
  if (!b || !storage::block_free(b->pixels)) return 0;
  clear_fields(*b);
  return 1;
}

uint16_t image_width(pc::FarPtr block) { return pc::machine().mem.read16(block); }
uint16_t image_height(pc::FarPtr block) { return pc::machine().mem.read16(block.plus(2)); }

bool image_fits(pc::FarPtr block, uint32_t size) {
  // The header must be there before its words are read.
  if (size < IMAGE_HEADER_BYTES) return false;
  // Cannot wrap: 65535 x 65535 + 4 still fits 32 bits.
  return IMAGE_HEADER_BYTES + uint32_t(image_width(block)) * image_height(block) <= size;
}

}  // namespace gfx
