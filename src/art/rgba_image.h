// True-colour pictures as the renderers hand them over: straight (not
// premultiplied) red, green, blue, alpha bytes, row after row; and the cairo
// surfaces they are drawn on.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace art {

struct Rgba {
  uint8_t r, g, b, a;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // width x height

  RgbaImage() = default;
  RgbaImage(int w, int h, Rgba fill = {0, 0, 0, 255})
      : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// An ARGB32 surface cleared to transparent, and a context drawing on it.
struct Canvas {
  Canvas(int width, int height);
  Surface surface;
  Context cr;
  cairo_t* get() const { return cr.get(); }
  RgbaImage image() const;
};

RgbaImage image_of(cairo_surface_t* surface);
Surface surface_of(const RgbaImage& image);

// A PNG file read by cairo; an empty image (width 0) and `error` when it is
// missing, damaged, larger than PNG_MAX_SIDE or not a PNG (png_check.h).
RgbaImage load_png(const std::filesystem::path& path, std::string& error);
bool save_png(cairo_surface_t* surface, const std::filesystem::path& path);

// `image` scaled to cover width x height with its shape kept, the middle of
// the overflow cropped; bilinear, over opaque black.
RgbaImage cover(const RgbaImage& image, int width, int height);

}  // namespace art
