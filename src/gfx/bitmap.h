// Bitmaps: off-screen surfaces of one byte per pixel whose pixels live in a
// MemoryBlock (conventional or expanded memory), and ImageBlocks, the
// rectangles of pixels that the image operations move.
//
// Both are records in emulated memory, reached by far pointer, because the
// driver is handed far pointers to them.
#pragma once

#include <cstdint>

#include "gfx/graphics_state.h"
#include "pc/far_ptr.h"
#include "storage/memory_block.h"

namespace gfx {

#pragma pack(push, 1)
struct Bitmap {
  uint16_t width;  // also the row pitch
  uint16_t height;
  uint16_t viewport_left;
  uint16_t viewport_top;
  uint16_t viewport_width;
  uint16_t viewport_height;
  uint8_t palette[PALETTE_BYTES];
  storage::MemoryBlock pixels;
};

struct ImageBlock {
  uint16_t width;
  uint16_t height;
  // height rows of width pixels follow
};
#pragma pack(pop)
static_assert(sizeof(Bitmap) == 794);
inline constexpr uint32_t IMAGE_HEADER_BYTES = sizeof(ImageBlock);

enum WriteMode : uint16_t {
  WRITE_COPY = 768,
  WRITE_AND = 769,
  WRITE_OR = 770,
  WRITE_XOR = 771,
  WRITE_TRANSPARENT = 772,
  WRITE_STENCIL = 774,
  WRITE_SHADE = 776,
  WRITE_MASKED = 778,  // any code without a meaning of its own draws through a mask
};

// The demo's two shared Bitmap records (which = 0 or 1), in the program's
// static data of the current machine.
pc::FarPtr shared_bitmap(uint16_t which);
// The record at p (null, with a machine fault, when it runs past 1 MiB).
Bitmap* bitmap_at(pc::FarPtr p);
// The bitmap's pixels mapped into reach from the first: the address of its first pixel.
pc::FarPtr bitmap_first_pixel(pc::FarPtr bitmap);

[[nodiscard]] uint16_t bitmap_alloc(pc::FarPtr bitmap, uint16_t width, uint16_t height,
                                    uint16_t kind);
uint16_t bitmap_free(pc::FarPtr bitmap);

uint16_t image_width(pc::FarPtr block);
uint16_t image_height(pc::FarPtr block);
// Whether `size` bytes at block hold the whole ImageBlock its header
// describes: a damaged file's header may claim rows it never brought.
bool image_fits(pc::FarPtr block, uint32_t size);

}  // namespace gfx
