/*
 * Draws the images of a GIF file onto the current graphics target, and saves the target's viewport
 * as such a file. Reading is gif_open, which checks the signature, then gif_read, which walks the
 * blocks up to the trailer and draws each row as it is decoded, so no whole picture is held in
 * memory. Writing is gif_create, then gif_write, which continues right after the signature.
 * Palette, background and viewport belong to the gfx target, which must be set up before either.
 * The internal steps return a status that the public functions put into gif_status.
 */
#include "image/gif_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/bitmap.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "image/lzw.h"
#include "image/work_buffer.h"
#include "pc/status.h"

namespace image {
namespace {

using storage::STREAM_NO_MEMORY;
using storage::STREAM_OK;

constexpr char SIGNATURE[] = "GIF87a";
constexpr uint16_t SIGNATURE_BYTES = 6;
constexpr uint16_t SCREEN_DESCRIPTOR_BYTES = 7;
constexpr uint16_t IMAGE_DESCRIPTOR_BYTES = 9;
constexpr uint8_t EXTENSION_INTRODUCER = '!';
constexpr uint8_t IMAGE_SEPARATOR = ',';
constexpr uint8_t TRAILER = ';';
constexpr uint8_t TABLE_FLAG = 0x80;
constexpr uint8_t INTERLACE_FLAG = 0x40;
constexpr uint16_t WRITER_COLOUR_RESOLUTION = 6;
constexpr uint16_t BITMAP_BITS_PER_PIXEL = 8;  // a bitmap target before any mode is started
// Every colour table is handed to the target with this attribute table.
constexpr uint8_t ATTRIBUTES[gfx::ATTRIBUTE_TABLE_BYTES] = {0, 1,  2,  3,  4,  5,  6,  7,  8,
                                                            9, 10, 11, 12, 13, 14, 15, 16, 0};

// Interlaced rows: four passes.
struct InterlacePass {
  uint16_t start, step;
};
// In a picture of eight rows the passes give row 0, then 4, then 2 and 6, then 1, 3, 5 and 7, so
// each row comes up once.
constexpr InterlacePass INTERLACE_PASSES[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr InterlacePass PLAIN_ORDER[] = {{0, 1}};

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// One byte of the stream: STREAM_OK or the stream's status.
uint16_t read_byte(storage::Stream& stream, WorkBuffer& buffer, uint8_t& byte) {
  const uint16_t status = buffer.read(stream, 0, 1);
  // Set even when the read failed, so callers check the status before they use the byte.
  byte = buffer.bytes()[0];
  return status;
}

uint16_t read_screen(GifFile& gif) {
  WorkBuffer buffer(SCREEN_DESCRIPTOR_BYTES);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  KV_TRY(STREAM_OK, buffer.read(gif, 0, SCREEN_DESCRIPTOR_BYTES));
  const uint8_t* d = buffer.bytes().data();
  gif.screen_width = word_at(d);
  gif.screen_height = word_at(d + 2);
  gif.global_table = (d[4] & TABLE_FLAG) ? 1 : 0;
  // Both fields are stored less one: a byte of 0xD7 means a global table, a colour resolution of 6
  // and 8 colour bits, hence 256 entries.
  gif.colour_resolution = uint16_t(((d[4] >> 4) & 7) + 1);
  gif.colour_bits = uint16_t((d[4] & 7) + 1);
  gif.background = d[5];
  return STREAM_OK;
}

// A colour table of 2^bits entries, given to the target as its palette.
uint16_t read_colours(GifFile& gif, uint16_t bits) {
  // Three bytes an entry: bits runs from 1 to 8, which gives 6 to 768 bytes. The entries after a
  // shorter table stay black.
  const uint16_t bytes = uint16_t(3u << bits);
  WorkBuffer buffer(gfx::PALETTE_BYTES + gfx::ATTRIBUTE_TABLE_BYTES);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  auto palette = buffer.bytes();
  std::fill(palette.begin(), palette.end(), 0);
  KV_TRY(STREAM_OK, buffer.read(gif, 0, bytes));
  // The file has 8 bits a component, the VGA palette 6: 255 becomes 63.
  for (uint16_t i = 0; i < bytes; ++i) palette[i] = uint8_t(palette[i] >> 2);
  std::memcpy(palette.data() + gfx::PALETTE_BYTES, ATTRIBUTES, sizeof ATTRIBUTES);
  gfx::gfx_set_palette(buffer.pointer());
  gfx::gfx_set_attributes(buffer.pointer(gfx::PALETTE_BYTES));
  return STREAM_OK;
}

// The label, the first sub-block kept, the others passed over.
uint16_t read_extension(GifFile& gif) {
  WorkBuffer buffer(GIF_EXTENSION_BUFFER_BYTES);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  uint8_t label;
  if (read_byte(gif, buffer, label) != STREAM_OK) return GIF_EXTENSION_ERROR;
  gif.extension_label = label;
  uint8_t count;
  if (read_byte(gif, buffer, count) != STREAM_OK) return GIF_EXTENSION_ERROR;
  if (buffer.read(gif, 1, count) != STREAM_OK) return GIF_EXTENSION_ERROR;
  // The count stays in front of its data, so a sub-block of 4 bytes takes 5 here. A later
  // extension overwrites this one.
  std::memcpy(gif.extension, buffer.bytes().data(), size_t(count) + 1);
  // A count of 0 ends the sub-blocks; the second read then asks for no bytes.
  while (count != 0) {
    if (read_byte(gif, buffer, count) != STREAM_OK) return GIF_EXTENSION_ERROR;
    if (buffer.read(gif, 1, count) != STREAM_OK) return GIF_EXTENSION_ERROR;
  }
  return STREAM_OK;
}

uint16_t read_image_descriptor(GifFile& gif) {
  WorkBuffer buffer(IMAGE_DESCRIPTOR_BYTES);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  KV_TRY(STREAM_OK, buffer.read(gif, 0, IMAGE_DESCRIPTOR_BYTES));
  const uint8_t* d = buffer.bytes().data();
  gif.image_left = word_at(d);
  gif.image_top = word_at(d + 2);
  gif.image_width = word_at(d + 4);
  gif.image_height = word_at(d + 6);
  gif.local_table = (d[8] & TABLE_FLAG) ? 1 : 0;
  // Holds 0x40 or 0, not 1 or 0.
  gif.interlaced = d[8] & INTERLACE_FLAG;
  gif.local_colour_bits = uint16_t((d[8] & 7) + 1);
  return STREAM_OK;
}

// The image's rows, decoded one at a time and drawn where they fall inside
// the target; 1, or 0 with gif_status set.
uint16_t decode_image(GifFile& gif) {
  if (!lzw_decode_start(gif)) {
    gif.gif_status = gif.status;
    return 0;
  }
  const uint16_t w = std::min(gfx::gfx_target_width(), gif.image_width);
  const uint16_t h = std::min(gfx::gfx_target_height(), gif.image_height);
  // Holds a full row of the image even when only w pixels are drawn, because the coded pixels run
  // on from row to row.
  WorkBuffer row(gif.image_width);
  if (!row.ok()) {
    lzw_decode_end(gif);
    gif.gif_status = STREAM_NO_MEMORY;
    return 0;
  }
  const std::span<const InterlacePass> passes =
      gif.interlaced ? std::span<const InterlacePass>(INTERLACE_PASSES)
                     : std::span<const InterlacePass>(PLAIN_ORDER);
  for (const InterlacePass& pass : passes) {
    // With 32 bits y cannot wrap: in 16 bits, 65528 + 8 would be 0 again and the loop over an
    // image 65535 rows high would not end.
    for (uint32_t y = pass.start; y < gif.image_height; y += pass.step) {
      if (!lzw_decode(gif, row.block(), 0, gif.image_width)) {
        gif.gif_status = gif.status;
        lzw_decode_end(gif);
        return 0;
      }
      // Rows beyond the target are decoded all the same: the rows that follow them in the stream,
      // which interlacing may place higher up, can only be reached through them.
      if (y < h) {
        gfx::gfx_put_row(gif.image_left, uint16_t(gif.image_top + y), w, row.pointer(),
                         gfx::WRITE_COPY, 0);
      }
    }
  }
  lzw_decode_end(gif);
  return 1;
}

// Passes over what the decoder left of the image data, up to its 0 count.
uint16_t skip_image_data(GifFile& gif) {
  WorkBuffer buffer(GIF_EXTENSION_BUFFER_BYTES);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  // Without this loop read_file would take the rest of the data for the start of a block.
  for (;;) {
    uint8_t count;
    KV_TRY(STREAM_OK, read_byte(gif, buffer, count));
    if (count == 0) return STREAM_OK;
    KV_TRY(STREAM_OK, buffer.read(gif, 1, count));
  }
}

uint16_t read_image(GifFile& gif) {
  KV_TRY(STREAM_OK, read_image_descriptor(gif));
  if (gif.local_table) KV_TRY(STREAM_OK, read_colours(gif, gif.local_colour_bits));
  if (!decode_image(gif)) return gif.gif_status;
  return skip_image_data(gif);
}

// The stream open and its signature read and checked.
uint16_t open_file(GifFile& gif, std::string_view name) {
  storage::stream_open(&gif, name, storage::STREAM_READ);
  if (gif.status != STREAM_OK) return gif.status;
  WorkBuffer buffer(SIGNATURE_BYTES + 1);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  KV_TRY(STREAM_OK, buffer.read(gif, 0, SIGNATURE_BYTES));
  // All six bytes must match, so a GIF89a file is refused too.
  if (std::memcmp(buffer.bytes().data(), SIGNATURE, SIGNATURE_BYTES) != 0) return GIF_BAD_FORMAT;
  return STREAM_OK;
}

// The stream created and the signature written.
uint16_t create_file(GifFile& gif, std::string_view name) {
  storage::stream_create(&gif, name);
  if (gif.status != STREAM_OK) return gif.status;
  WorkBuffer buffer(SIGNATURE_BYTES + 1);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  std::memcpy(buffer.bytes().data(), SIGNATURE, SIGNATURE_BYTES);
  return buffer.write(gif, 0, SIGNATURE_BYTES);
}

// The screen, its colours and every block up to the trailer.
uint16_t read_file(GifFile& gif) {
  KV_TRY(STREAM_OK, read_screen(gif));
  if (gif.global_table) KV_TRY(STREAM_OK, read_colours(gif, gif.colour_bits));
  gfx::gfx_set_background(gif.background);

  WorkBuffer introducer(1);
  if (!introducer.ok()) return STREAM_NO_MEMORY;
  // Several images are drawn in file order, a later one over an earlier one; only the trailer ends
  // the loop with success.
  for (;;) {
    uint8_t byte;
    KV_TRY(STREAM_OK, read_byte(gif, introducer, byte));
    if (byte == TRAILER) return STREAM_OK;
    if (byte == EXTENSION_INTRODUCER) {
      KV_TRY(STREAM_OK, read_extension(gif));
    } else if (byte == IMAGE_SEPARATOR) {
      KV_TRY(STREAM_OK, read_image(gif));
    } else {
      return GIF_BAD_FORMAT;
    }
  }
}

uint16_t write_file(GifFile& gif) {
  const gfx::GraphicsState& state = gfx::graphics_state();
  const uint16_t bits =
      state.mode_bits_per_pixel ? state.mode_bits_per_pixel : BITMAP_BITS_PER_PIXEL;
  const uint16_t target_width = gfx::gfx_target_width();
  const uint16_t target_height = gfx::gfx_target_height();
  const uint16_t table_bytes = uint16_t(3u << bits);

  // Palette at 0 (always 768 bytes from the target), descriptors after it.
  constexpr uint32_t DESCRIPTORS = gfx::PALETTE_BYTES;
  constexpr uint32_t VIEWPORT = DESCRIPTORS + 16;
  // One buffer serves three parts: 768 bytes of palette, 16 for a descriptor and 8 for the
  // viewport's four words, 792 in all.
  WorkBuffer buffer(VIEWPORT + 8);
  if (!buffer.ok()) return STREAM_NO_MEMORY;
  uint8_t* b = buffer.bytes().data();

  uint8_t* screen = b + DESCRIPTORS;
  put_word(screen, target_width);
  put_word(screen + 2, target_height);
  screen[4] = uint8_t(TABLE_FLAG | (WRITER_COLOUR_RESOLUTION - 1) << 4 | ((bits - 1) & 7));
  screen[5] = uint8_t(gfx::gfx_get_background());
  screen[6] = 0;
  KV_TRY(STREAM_OK, buffer.write(gif, DESCRIPTORS, SCREEN_DESCRIPTOR_BYTES));

  gfx::gfx_get_palette(buffer.pointer());
  // Back from 6 bits to 8: 63 becomes 252, which read_colours turns into 63 again.
  for (uint16_t i = 0; i < table_bytes; ++i) b[i] = uint8_t(b[i] << 2);
  KV_TRY(STREAM_OK, buffer.write(gif, 0, table_bytes));

  gfx::gfx_get_viewport(buffer.pointer(VIEWPORT));
  const uint16_t left = word_at(b + VIEWPORT);
  const uint16_t top = word_at(b + VIEWPORT + 2);
  // The viewport's third and fourth words are its right and bottom edges, just outside it: a left
  // of 10 and a right of 330 give a width of 320.
  const uint16_t width = uint16_t(word_at(b + VIEWPORT + 4) - left);
  const uint16_t height = uint16_t(word_at(b + VIEWPORT + 6) - top);
  uint8_t* image = b + DESCRIPTORS;
  image[0] = IMAGE_SEPARATOR;
  put_word(image + 1, left);
  put_word(image + 3, top);
  put_word(image + 5, width);
  put_word(image + 7, height);
  // The value is below 8, so the flags for a local table and for interlacing stay clear: the rows
  // follow in plain order, in the colours of the global table.
  image[9] = uint8_t(bits % 8);
  KV_TRY(STREAM_OK, buffer.write(gif, DESCRIPTORS, 1 + IMAGE_DESCRIPTOR_BYTES));

  const uint16_t w = std::min(target_width, width);
  const uint16_t h = std::min(target_height, height);
  WorkBuffer row(w);
  if (!row.ok()) return STREAM_NO_MEMORY;
  // Widened before the product, since the pixel count can pass 16 bits: 640 x 480 is 307200.
  if (!lzw_encode_start(gif, uint32_t(w) * h)) return gif.status;
  for (uint16_t y = 0; y < h; ++y) {
    gfx::gfx_get_row(left, uint16_t(top + y), w, row.pointer());
    if (!lzw_encode(gif, row.block(), 0, w)) {
      lzw_encode_end(gif);
      return gif.status;
    }
  }
  lzw_encode_end(gif);

  b[0] = TRAILER;
  return buffer.write(gif, 0, 1);
}

}  // namespace

// A failed open still returns the object, with the reason in gif_status; null means only that no
// object could be made.
GifFile* gif_open(GifFile* gif, std::string_view name) {
  if (!gif) gif = new (std::nothrow) GifFile;
  if (!gif) return nullptr;
  const uint16_t status = open_file(*gif, name);
  if (status == STREAM_OK) gif->gif_kind = GIF_KIND_READER;
  gif->gif_status = status == STREAM_OK ? uint16_t(GIF_OK) : status;
  return gif;
}

uint16_t gif_read(GifFile& gif) {
  const uint16_t status = read_file(gif);
  if (status == STREAM_OK) return 1;
  // On success gif_status is left as it was. After a failure part of the way, the rows already
  // drawn stay on the target.
  gif.gif_status = status;
  return 0;
}

void gif_close(GifFile* gif, uint16_t flags) {
  if (!gif) return;
  // The stream is given 0 instead of the flags because the object is deleted here, as a GifFile;
  // with the free flag it must have come from new.
  storage::stream_close(gif, 0);
  if (flags & storage::STREAM_CLOSE_FREE) delete gif;
}

void gif_create(GifFile& gif, std::string_view name) {
  const uint16_t status = create_file(gif, name);
  if (status == STREAM_OK) gif.gif_kind = GIF_KIND_WRITER;
  gif.gif_status = status == STREAM_OK ? uint16_t(GIF_OK) : status;
}

uint16_t gif_write(GifFile& gif) {
  const uint16_t status = write_file(gif);
  gif.gif_status = status == STREAM_OK ? uint16_t(GIF_OK) : status;
  return status == STREAM_OK ? 1 : 0;
}

}  // namespace image
