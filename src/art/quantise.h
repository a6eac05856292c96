// True-colour renders onto the 256-entry, 6-bit palette of the presentation,
// with libimagequant: each picture takes only the range of palette entries
// that its scene leaves free.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "art/palette_ramp.h"
#include "art/rgba_image.h"

namespace art {

struct PaletteRange {
  int first;  // first entry the pictures may use
  int count;  // entries from first on
};

struct Quantising {
  PaletteRange range;
  float dither = 1.0f;  // 0 none, 1 full Floyd-Steinberg
  int clear_index = 0;  // given to pixels of alpha below 128
};

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height indices
  PaletteData palette{};        // components 0..63
};

// One render into the range of `base`, the rest of base kept.
IndexedPicture indexed_picture(const RgbaImage& render, const PaletteData& base,
                               const Quantising& how);

// Quantises `images` together into one set of colours, written into the
// range of `palette` (components 0..63, unused entries of the range black);
// the result holds each image's indices. Every opaque pixel gets an index of
// the range.
std::vector<std::vector<uint8_t>> quantise(std::span<const RgbaImage> images, PaletteData& palette,
                                           const Quantising& how);
std::vector<uint8_t> quantise(const RgbaImage& image, PaletteData& palette, const Quantising& how);

// Peak signal-to-noise ratio in dB of the indexed picture, shown through the
// 6-bit palette as the VGA shows it, against the render (opaque pixels only).
double psnr(const RgbaImage& render, std::span<const uint8_t> indices, const PaletteData& palette);

// A 6-bit component as the VGA's DAC shows it on 8 bits.
inline uint8_t to_8bit(uint8_t c) { return uint8_t(c << 2 | c >> 4); }

}  // namespace art
