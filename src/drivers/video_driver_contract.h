// The contract of a video driver file, as the graphics interface's loader
// (gfx/graphics_start.cpp) reads it and the driver (drivers/vga) writes and
// serves it. Both sides include this header; it depends on nothing else.
//
//   0   signature "ZELK" 08 08 08 08
//   8   version (word)
//   10  the driver's name, zero-terminated
//   N   mode count (word), then one word a mode: the offset of its descriptor
//   descriptor: seven mode words (width, height, bits per pixel, palette
//   bytes, three spare), then the offsets of the mode's routine entries
//
// Every offset is from the start of the file; a routine entry points at the
// stub of a native routine. Calls pass the contract's 16-bit words.
#pragma once

#include <cstdint>
#include <string_view>

namespace video_driver {

inline constexpr std::string_view SIGNATURE{"ZELK\x08\x08\x08\x08", 8};
inline constexpr uint32_t VERSION_AT = 8;
inline constexpr uint32_t NAME_AT = 10;

enum ModeWord : uint16_t {
  MODE_WIDTH = 0,
  MODE_HEIGHT = 1,
  MODE_BITS_PER_PIXEL = 2,
  MODE_PALETTE_BYTES = 3,
  MODE_SPARE = 4,  // three spare words follow
};
inline constexpr uint32_t MODE_WORDS = 7;

inline constexpr uint16_t ENTRIES = 35;
inline constexpr uint32_t DESCRIPTOR_BYTES = 2 * (MODE_WORDS + ENTRIES);

// Where in a descriptor mode word i and routine entry k stand.
constexpr uint32_t mode_word_at(uint32_t descriptor, uint32_t i) { return descriptor + 2 * i; }
constexpr uint32_t entry_at(uint32_t descriptor, uint32_t k) {
  return descriptor + 2 * (MODE_WORDS + k);
}

// The routine entries of a mode by name; the others (2, 7, 19, 23 to 31, 34)
// have no use in this program.
enum Entry : uint16_t {
  DRV_INIT = 0,
  DRV_LEAVE = 1,
  DRV_SET_PALETTE = 3,
  DRV_GET_PALETTE = 4,
  DRV_SET_ATTRIBUTES = 5,
  DRV_GET_ATTRIBUTES = 6,
  DRV_PUT_PIXEL = 8,
  DRV_GET_PIXEL = 9,
  DRV_LINE = 10,
  DRV_PUT_IMAGE = 11,
  DRV_GET_IMAGE = 12,
  DRV_PUT_ROW = 13,
  DRV_GET_ROW = 14,
  DRV_CLEAR = 15,
  DRV_FILL_BOX = 16,
  DRV_SCROLL = 17,
  DRV_SCROLL_RECT = 18,
  DRV_IMAGE_SIZE = 20,
  DRV_SET_BACKGROUND = 21,
  DRV_GET_BACKGROUND = 22,
  DRV_BLIT_BITMAP = 32,
  DRV_BITMAP_TRANSFER = 33,
};

}  // namespace video_driver
