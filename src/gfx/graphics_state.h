// The graphics interface's global record, its status codes and the names of
// the driver's routines.
//
// GraphicsState lives in emulated memory (the program's static data): the
// driver is handed far pointers into it (the saved palette and attribute
// table), and scenes read and overwrite its words (crtc_port, the mode's
// palette bytes) as the original's code did.
#pragma once

#include <cstdint>

#include "drivers/video_driver_contract.h"
#include "pc/far_ptr.h"

namespace gfx {

enum GraphicsError : uint16_t {
  GFX_OK = 8192,
  GFX_NO_MEMORY = 8193,
  GFX_BAD_SIGNATURE = 8194,
  GFX_DRIVER_TOO_NEW = 8195,
  GFX_NO_SUCH_MODE = 8196,
  GFX_NOT_ACTIVE = 8197,
  GFX_OUT_OF_RANGE = 8198,
};

enum TargetCode : uint16_t {
  TARGET_SCREEN = 256,
  TARGET_BITMAP = 257,
};

inline constexpr uint16_t DRIVER_ENTRIES = video_driver::ENTRIES;
inline constexpr uint16_t PALETTE_BYTES = 768;
inline constexpr uint16_t ATTRIBUTE_TABLE_BYTES = 18;
inline constexpr pc::FarPtr SCREEN_POINTER{0x0000, 0xA000};

// Driver table entries (the routines of a mode), by the driver contract's names.
using enum video_driver::Entry;

#pragma pack(push, 1)
struct GraphicsState {
  pc::FarPtr driver_table[DRIVER_ENTRIES];
  uint16_t last_error;
  uint16_t mode_width;
  uint16_t mode_height;
  uint16_t mode_bits_per_pixel;
  uint16_t mode_palette_bytes;
  uint16_t mode_words[3];
  uint16_t crtc_port;
  uint16_t target_width;
  uint16_t target_height;
  uint16_t viewport_top;
  uint16_t viewport_left;
  uint16_t viewport_width;
  uint16_t viewport_height;
  int16_t current_x;
  int16_t current_y;
  uint8_t saved_palette[PALETTE_BYTES];
  uint8_t saved_attributes[ATTRIBUTE_TABLE_BYTES];
  uint16_t active;
  pc::FarPtr target_pointer;
  uint16_t driver_word;
  uint16_t target;
  uint16_t saved_screen_viewport[4];  // top, left, width, height
};
#pragma pack(pop)

// The record of the current machine (made at the first use: all zero, target
// TARGET_SCREEN), and its far address.
GraphicsState& graphics_state();
pc::FarPtr graphics_state_pointer();

}  // namespace gfx
