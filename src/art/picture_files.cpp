/*
 * Moves pictures and palettes between ordinary vectors and the emulated PC's memory, where the
 * file code expects its data. Each function takes a block or the shared bitmap, copies through a
 * span, and runs the matching create, write and close or open, read and close calls. HeapBlock and
 * TargetBitmap give the memory back on every return path, so results are copied out before they go
 * out of scope. All GIF work shares bitmap 0 and the global drawing target, so two TargetBitmap
 * objects must not be alive at once.
 */
#include "art/picture_files.h"

#include <algorithm>
#include <cstring>

#include "art/art_sources.h"
#include "gfx/bitmap.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "image/gif_file.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"

namespace art {

namespace {
// A block of conventional memory of the current machine, freed at the end.
struct HeapBlock {
  // A size of 0 is raised to 1, so an empty request still asks for a real block. Check `ok` before
  // using bytes().
  explicit HeapBlock(uint32_t size) {
    ok = storage::block_alloc(block, std::max<uint32_t>(size, 1), storage::MEM_CONVENTIONAL) == 1;
  }
  ~HeapBlock() {
    if (ok) storage::block_free(block);
  }
  // The span points into emulated memory and must not be used after this object is gone.
  std::span<uint8_t> bytes(uint32_t size) { return pc::machine().mem.span(block.base, size); }
  storage::MemoryBlock block{};
  bool ok = false;
};

// Shared bitmap 0 of the given size as the drawing target, freed at the end.
// The screen is the target while the record is allocated and freed: leaving
// a bitmap target stores the viewport into the record of that target, which
// would carry the viewport of the record's last picture into the new one.
struct TargetBitmap {
  // The bitmap becomes the target only once its allocation has succeeded; after a failure the
  // screen stays selected.
  TargetBitmap(int width, int height) {
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    ok = gfx::bitmap_alloc(gfx::shared_bitmap(0), uint16_t(width), uint16_t(height),
                           storage::MEM_CONVENTIONAL) == 1;
    if (ok) gfx::gfx_select_target(gfx::TARGET_BITMAP, gfx::shared_bitmap(0));
  }
  ~TargetBitmap() {
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    if (ok) gfx::bitmap_free(gfx::shared_bitmap(0));
  }
  gfx::Bitmap& record() { return *gfx::bitmap_at(gfx::shared_bitmap(0)); }
  // The length comes from the record itself, so this may only be called when `ok` is set.
  std::span<uint8_t> pixels() {
    return pc::machine().mem.span(record().pixels.base, uint32_t(record().width) * record().height);
  }
  bool ok = false;
};

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }
}  // namespace

// gif_write is handed no picture: it takes the bitmap that TargetBitmap has selected, so that
// object has to live until the write is done.
bool write_gif(std::string_view name, const IndexedPicture& picture) {
  TargetBitmap bitmap(picture.width, picture.height);
  if (!bitmap.ok) return art_fail("no memory for the bitmap of " + quoted(name));
  // The copy is as long as picture.pixels, which therefore must not hold more than width * height
  // bytes.
  std::copy(picture.pixels.begin(), picture.pixels.end(), bitmap.pixels().begin());
  std::copy(picture.palette.begin(), picture.palette.end(), bitmap.record().palette);
  image::GifFile gif;
  image::gif_create(gif, name);
  // The write is tried only if the create succeeded; the close below runs either way.
  const bool written = gif.gif_status == image::GIF_OK && image::gif_write(gif) == 1;
  image::gif_close(&gif, 0);
  return written || art_fail("cannot write " + quoted(name) + " (status " +
                             std::to_string(gif.gif_status) + ")");
}

bool write_image_block(std::string_view name, const IndexedPicture& picture) {
  // The block is the header followed directly by the pixels, so a 16 x 16 sprite takes 256 bytes
  // more than IMAGE_HEADER_BYTES.
  const uint32_t size = gfx::IMAGE_HEADER_BYTES + uint32_t(picture.pixels.size());
  HeapBlock data(size);
  if (!data.ok) return art_fail("no memory for " + quoted(name));
  const gfx::ImageBlock header{uint16_t(picture.width), uint16_t(picture.height)};
  std::span<uint8_t> bytes = data.bytes(size);
  std::memcpy(bytes.data(), &header, sizeof header);
  std::copy(picture.pixels.begin(), picture.pixels.end(), bytes.begin() + gfx::IMAGE_HEADER_BYTES);
  image::AimFile aim;
  image::aim_create(aim, name);
  if (aim.aim_status == image::AIM_OK) image::aim_write(aim, data.block, size);
  const bool written = aim.aim_status == image::AIM_OK;
  image::aim_close(&aim, 0);
  return written || art_fail("cannot write " + quoted(name) + " (status " +
                             std::to_string(aim.aim_status) + ")");
}

bool write_palette(std::string_view name, const PaletteData& palette) {
  HeapBlock data(uint32_t(palette.size()));
  if (!data.ok) return art_fail("no memory for " + quoted(name));
  std::copy(palette.begin(), palette.end(), data.bytes(uint32_t(palette.size())).begin());
  storage::Stream* s = storage::stream_create(nullptr, name);
  // The tests run left to right, so the stream is neither looked at when null nor written to when
  // its creation failed.
  const bool written =
      s && s->status == storage::STREAM_OK && s->write(data.block, 0, uint16_t(palette.size()));
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  return written || art_fail("cannot write " + quoted(name));
}

std::optional<IndexedPicture> read_gif(std::string_view name, int width, int height) {
  image::GifFile* gif = image::gif_open(nullptr, name);
  if (!gif || gif->gif_status != image::GIF_OK) {
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
    return std::nullopt;
  }
  IndexedPicture picture;
  picture.width = width;
  picture.height = height;
  // The bitmap has to be selected before gif_read, which decodes into the current target.
  TargetBitmap bitmap(picture.width, picture.height);
  // The size in the file is known to match only after this test; a picture of another size is
  // dropped even if it decoded.
  const bool read = bitmap.ok && image::gif_read(*gif) == 1 && gif->screen_width == width &&
                    gif->screen_height == height;
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  if (!read) return std::nullopt;
  picture.pixels.assign(bitmap.pixels().begin(), bitmap.pixels().end());
  std::copy_n(bitmap.record().palette, picture.palette.size(), picture.palette.begin());
  return picture;
}

std::optional<IndexedPicture> read_image_block(std::string_view name) {
  image::AimFile* aim = image::aim_open(nullptr, name);
  // At least a header's worth of unpacked bytes is required, so that the header can be copied out
  // below.
  if (!aim || aim->aim_status != image::AIM_OK ||
      aim->header.unpacked_size < gfx::IMAGE_HEADER_BYTES) {
    image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
    return std::nullopt;
  }
  const uint32_t size = aim->header.unpacked_size;
  HeapBlock data(size);
  const bool read = data.ok && aim->unpack_at(data.block, 0) == image::AIM_OK;
  image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
  if (!read) return std::nullopt;
  const std::span<uint8_t> bytes = data.bytes(size);
  gfx::ImageBlock header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // The header's own size is checked against the block before any pixel is copied; spare bytes
  // after the pixels are allowed. The cast makes the product unsigned, since 65535 * 65535 would
  // overflow an int.
  if (uint32_t(header.width) * header.height + gfx::IMAGE_HEADER_BYTES > size) return std::nullopt;
  IndexedPicture picture;
  picture.width = header.width;
  picture.height = header.height;
  picture.pixels.assign(
      bytes.begin() + gfx::IMAGE_HEADER_BYTES,
      bytes.begin() + gfx::IMAGE_HEADER_BYTES + ptrdiff_t(header.width) * header.height);
  return picture;
}

std::optional<PaletteData> read_palette(std::string_view name) {
  storage::Stream* s = storage::stream_open(nullptr, name, storage::STREAM_READ);
  HeapBlock data(768);
  // The size must be exactly 768 bytes: a longer file is refused just as a shorter one is.
  const bool read = s && s->status == storage::STREAM_OK && data.ok &&
                    storage::stream_size(*s) == 768 && s->read_long(data.block, 0, 768);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  if (!read) return std::nullopt;
  PaletteData palette;
  const std::span<uint8_t> bytes = data.bytes(768);
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  return palette;
}

}  // namespace art
