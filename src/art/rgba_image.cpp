/*
 * Carries pictures between straight RGBA bytes and cairo's 32-bit surfaces, whose colours are
 * premultiplied by alpha. Two conversions, one each way, do the pixel work; PNG loading, canvas
 * read-out and scaling are built on them. Drawing happens on surfaces, and callers get back plain
 * images that own their pixels.
 */
#include "art/rgba_image.h"

#include "art/png_check.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace art {

Canvas::Canvas(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr(cairo_create(surface.get())) {}

RgbaImage Canvas::image() const { return image_of(surface.get()); }

RgbaImage image_of(cairo_surface_t* surface) {
  // Finishes pending drawing, so that the bytes read below are up to date.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  RgbaImage out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, data + size_t(y) * stride + 4 * size_t(x), 4);
      // The top byte of an RGB24 pixel is undefined, so such a picture counts as opaque.
      uint8_t a = format == CAIRO_FORMAT_RGB24 ? 255 : uint8_t(p >> 24);
      // Undoes the premultiplying, rounded: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      // Alpha 0 gives black instead of a division by zero, and the cap holds a colour above its
      // alpha to 255.
      auto straight = [a](uint32_t c) {
        return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
      };
      out.at(x, y) = {straight((p >> 16) & 255), straight((p >> 8) & 255), straight(p & 255), a};
    }
  }
  return out;
}

Surface surface_of(const RgbaImage& image) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
  cairo_surface_flush(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  uint8_t* data = cairo_image_surface_get_data(s.get());
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.at(x, y);
      // The inverse step: 128 at alpha 128 gives (16384 + 127) / 255 = 64.
      auto pre = [&](uint8_t v) { return uint32_t((v * c.a + 127) / 255); };
      const uint32_t p = uint32_t(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
      std::memcpy(data + size_t(y) * stride + 4 * size_t(x), &p, 4);
    }
  // Tells cairo that the pixels were changed behind its back.
  cairo_surface_mark_dirty(s.get());
  return s;
}

RgbaImage load_png(const std::filesystem::path& path, std::string& error) {
  // cairo tells most damage only as "out of memory", and decodes a picture
  // of any size: the file is looked at first.
  if (const std::string problem = png_problem(path); !problem.empty()) {
    error = path.string() + ": " + problem;
    return {};
  }
  Surface s(cairo_image_surface_create_from_png(path.c_str()));
  if (const cairo_status_t status = cairo_surface_status(s.get()); status != CAIRO_STATUS_SUCCESS) {
    error = path.string() + ": " + cairo_status_to_string(status);
    return {};
  }
  return image_of(s.get());
}

bool save_png(cairo_surface_t* surface, const std::filesystem::path& path) {
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

RgbaImage cover(const RgbaImage& image, int width, int height) {
  Canvas canvas(width, height);
  cairo_t* cr = canvas.get();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  // The larger ratio fills both sides: 640 x 480 into 320 x 200 takes 0.5, not 0.417, and becomes
  // 320 x 240. The offset below is then -20 rows, cropping 20 at top and bottom.
  const double scale = std::max(double(width) / image.width, double(height) / image.height);
  cairo_translate(cr, (width - image.width * scale) / 2, (height - image.height * scale) / 2);
  cairo_scale(cr, scale, scale);
  Surface source = surface_of(image);
  cairo_set_source_surface(cr, source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the edge pixels outwards, so that filtering at the border does not blend in
  // transparency and darken it.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  return canvas.image();
}

}  // namespace art
