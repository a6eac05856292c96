/*
 * Reduces one or more true-colour pictures to a shared set of colours, stored in a slice of a
 * 6-bit palette. The colours of all the pictures go into one histogram, one set is solved from it,
 * then each picture is remapped and its indices shifted into the slice. The single-picture
 * functions go through the span version and pass on its empty vector on failure. The quality
 * measure stands apart and needs only a render, finished indices and their palette.
 */
#include "art/quantise.h"

#include <libimagequant.h>

#include <cmath>
#include <memory>

namespace art {

namespace {
struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct HistogramFree {
  void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};
}  // namespace

std::vector<std::vector<uint8_t>> quantise(std::span<const RgbaImage> images, PaletteData& palette,
                                           const Quantising& how) {
  std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), how.range.count);
  liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits of each component
  liq_set_speed(attr.get(), 3);
  std::unique_ptr<liq_histogram, HistogramFree> histogram(liq_histogram_create(attr.get()));

  // libimagequant reads the pixels where they are: opaque copies live until the end.
  std::vector<std::vector<Rgba>> opaque;
  // Declared after the pixel copies, so these images are destroyed before the memory they point
  // to. Growing the outer vector moves the inner ones but not their pixels, which keeps the
  // pointers valid.
  std::vector<std::unique_ptr<liq_image, ImageFree>> inputs;
  for (const RgbaImage& image : images) {
    std::vector<Rgba>& px = opaque.emplace_back(image.pixels);
    // Alpha becomes all or nothing: 127 turns to 0, 128 to 255. The index pass below tests this
    // copy, not the render.
    for (Rgba& p : px) p.a = p.a < 128 ? 0 : 255;
    inputs.emplace_back(liq_image_create_rgba(attr.get(), px.data(), image.width, image.height, 0));
    liq_histogram_add_image(histogram.get(), attr.get(), inputs.back().get());
  }
  liq_result* raw = nullptr;
  // Leaving here keeps the caller's palette untouched.
  if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) return {};
  std::unique_ptr<liq_result, ResultFree> result(raw);
  liq_set_dithering_level(result.get(), how.dither);

  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < images.size(); ++i) {
    std::vector<uint8_t>& indices = out.emplace_back(images[i].pixels.size());
    liq_write_remapped_image(result.get(), inputs[i].get(), indices.data(), indices.size());
  }
  // The palette is known only after remapping (it is refined on the way).
  const liq_palette* colours = liq_get_palette(result.get());
  int clear = -1;
  for (int e = 0; e < how.range.count; ++e) {
    uint8_t* entry = &palette[3 * size_t(how.range.first + e)];
    if (e < int(colours->count)) {
      const liq_color c = colours->entries[e];
      if (c.a < 128) clear = e;
      entry[0] = c.r >> 2, entry[1] = c.g >> 2, entry[2] = c.b >> 2;
    } else {
      entry[0] = entry[1] = entry[2] = 0;
    }
  }
  // The library's indices count from 0, so the start of the range is added: with first 64, index 5
  // becomes 69. The clear index is written unshifted and may lie outside the range.
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t p = 0; p < out[i].size(); ++p)
      out[i][p] = opaque[i][p].a ? uint8_t(how.range.first + out[i][p]) : uint8_t(how.clear_index);
  // A transparent pixel never takes an opaque colour's entry, so a clear
  // entry in the palette is only a hole in the range.
  if (clear >= 0) {
    uint8_t* entry = &palette[3 * size_t(how.range.first + clear)];
    entry[0] = entry[1] = entry[2] = 0;
  }
  return out;
}

std::vector<uint8_t> quantise(const RgbaImage& image, PaletteData& palette, const Quantising& how) {
  std::vector<std::vector<uint8_t>> out = quantise(std::span(&image, 1), palette, how);
  return out.empty() ? std::vector<uint8_t>{} : out.front();
}

IndexedPicture indexed_picture(const RgbaImage& render, const PaletteData& base,
                               const Quantising& how) {
  IndexedPicture picture{render.width, render.height, {}, base};
  picture.pixels = quantise(render, picture.palette, how);
  return picture;
}

double psnr(const RgbaImage& render, std::span<const uint8_t> indices, const PaletteData& palette) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < render.pixels.size(); ++i) {
    const Rgba p = render.pixels[i];
    if (p.a < 128) continue;
    const uint8_t* e = &palette[3 * size_t(indices[i])];
    for (int c = 0; c < 3; ++c) {
      const double d = double((&p.r)[c]) - to_8bit(e[c]);
      sum += d * d;
    }
    n += 3;
  }
  // With no opaque pixel or no error at all, 99 replaces a division by zero.
  if (n == 0 || sum == 0) return 99;
  // A mean squared error of 65.025 gives 65025 / 65.025 = 1000, so 30 dB.
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace art
