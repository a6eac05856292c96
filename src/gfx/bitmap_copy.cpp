#include "gfx/bitmap_copy.h"

#include <tuple>

#include "gfx/bitmap.h"
#include "gfx/block_cursor.h"
#include "gfx/graphics_state.h"
#include "gfx/write_mode.h"

namespace gfx {
namespace {

constexpr uint32_t WHOLE_RUN_LIMIT = 65536;

}  // namespace

void bitmap_copy(pc::FarPtr destination, pc::FarPtr source, uint16_t dx, uint16_t dy, uint16_t w,
                 uint16_t h, uint16_t sx, uint16_t sy, uint16_t mode, uint16_t key) {
  GraphicsState& g = graphics_state();
  Bitmap* dst = bitmap_at(destination);
  Bitmap* src = bitmap_at(source);
  if (!dst || !src || uint32_t(dx) + w > dst->width || uint32_t(dy) + h > dst->height ||
      uint32_t(sx) + w > src->width || uint32_t(sy) + h > src->height) {
    g.last_error = GFX_OUT_OF_RANGE;
    return;
  }
  const uint32_t dw = dst->width, sw = src->width;
  const bool both_expanded = dst->pixels.ems_handle != 0 && src->pixels.ems_handle != 0;
  const uint32_t run = uint32_t(w) * h;
  if (w == dw && w == sw && run < WHOLE_RUN_LIMIT && (mode == WRITE_COPY || both_expanded)) {
    // The bitmaps are whole and the rectangle clipped to both: a copy cannot fail.
    std::ignore = storage::block_copy(dst->pixels, src->pixels, dy * dw, sy * sw, run);
  } else if (both_expanded) {
    for (uint32_t r = 0; r < h; ++r)
      std::ignore =
          storage::block_copy(dst->pixels, src->pixels, (dy + r) * dw + dx, (sy + r) * sw + sx, w);
  } else {
    // At most one side is expanded, so the two views never share the page frame.
    BlockCursor from(src->pixels), to(dst->pixels);
    for (uint32_t r = 0; r < h; ++r) {
      auto s = from.bytes((sy + r) * sw + sx, w);
      auto d = to.bytes((dy + r) * dw + dx, w);
      if (s.empty() || d.empty()) break;
      put_run(d, s, mode, uint8_t(key));
    }
  }
  g.last_error = GFX_OK;
}

}  // namespace gfx
