// GIF87a pictures: read into the current drawing target, written from it.
//
//   "GIF87a", logical screen descriptor (7 bytes), global colour table
//   (3 x 2^bits bytes, 8-bit components), then extension blocks ("!" label,
//   sub-blocks, 0) and images ("," descriptor of 9 bytes, optional local
//   colour table, code-size byte and LZW sub-blocks), and ";" at the end.
//
// gif_read draws each image at its own left and top into the target with
// gfx_put_row, clipped to the target's size (interlaced images in their four
// passes), gives the target each colour table (components shifted to 0..63,
// entries beyond the table black) and the background colour. gif_write
// writes the target: screen descriptor of the target, colour resolution 6,
// the mode's bits per pixel, the palette shifted to 8 bits, one image of the
// viewport, not interlaced.
//
// Inaccuracies: the reader takes no GIF89a file (GIF_BAD_FORMAT), and an
// image whose left + visible width passes the viewport draws none of its rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/stream.h"

namespace image {

enum GifStatus : uint16_t {
  GIF_OK = 5376,
  GIF_EXTENSION_ERROR = 5378,
  GIF_BAD_FORMAT = 5379,
};

enum GifKind : uint16_t {
  GIF_KIND_WRITER = 5120,
  GIF_KIND_READER = 5121,
};

inline constexpr uint16_t GIF_INTERLACED = 64;
inline constexpr uint32_t GIF_EXTENSION_BUFFER_BYTES = 256;

class GifFile : public storage::Stream {
 public:
  uint16_t gif_kind = 0;
  uint16_t gif_status = 0;  // a GifStatus, or a StreamStatus passed through
  uint16_t screen_width = 0;
  uint16_t screen_height = 0;
  uint16_t colour_resolution = 0;
  uint16_t colour_bits = 0;
  uint16_t background = 0;
  uint16_t global_table = 0;
  uint16_t image_left = 0;
  uint16_t image_top = 0;
  uint16_t image_width = 0;
  uint16_t image_height = 0;
  uint16_t interlaced = 0;  // 0 or GIF_INTERLACED
  uint16_t local_colour_bits = 0;
  uint16_t local_table = 0;
  uint16_t extension_label = 0;
  uint8_t extension[GIF_EXTENSION_BUFFER_BYTES] = {};  // first sub-block: count, data
};

// The object (a new one when `gif` is null; null only if none could be made),
// also when the open failed: check gif_status.
[[nodiscard]] GifFile* gif_open(GifFile* gif, std::string_view name);
[[nodiscard]] uint16_t gif_read(GifFile& gif);
void gif_close(GifFile* gif, uint16_t flags);
void gif_create(GifFile& gif, std::string_view name);
[[nodiscard]] uint16_t gif_write(GifFile& gif);

}  // namespace image
