#include "host/png_file.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/frame_image.h"

namespace host {

bool write_png(const std::filesystem::path& file, const pc::Frame& frame, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!out) {
    error = file.string() + ": cannot create the file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = file.string() + ": out of memory";
    return false;
  }
  // A palette changed while the frame was shown: no one palette holds its
  // colours, so it is written as RGB, a row at a time through rgb.
  const bool indexed = frame.row_palette.empty();
  std::vector<uint8_t> rgb(indexed ? 0 : size_t(frame.width) * 3);
  // libpng reports failure by longjmp; nothing with a destructor lives in between.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = file.string() + ": writing the PNG file failed";
    return false;
  }
  png_init_io(png, out.get());
  // Fast deflate, no filters (they do not help indexed pictures): frames
  // are written by the thousand.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (size_t i = 0; i < 256; ++i) palette[i] = {frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
  if (indexed) png_set_PLTE(png, info, palette, 256);
  // pHYs holds pixels per unit: a pixel a wide and b tall is b per unit across, a down.
  const PixelAspect aspect = crt_pixel_aspect(frame.width, frame.height);
  png_set_pHYs(png, info, png_uint_32(aspect.y), png_uint_32(aspect.x), PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels.data() + size_t(y) * frame.width;
    if (indexed) {
      png_write_row(png, row);
      continue;
    }
    const pc::Palette& p = frame.palette_of_row(y);
    for (int x = 0; x < frame.width; ++x) {
      const pc::Rgb c = p[row[x]];
      rgb[size_t(x) * 3] = c.r, rgb[size_t(x) * 3 + 1] = c.g, rgb[size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, rgb.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(out.get()) != 0) {
    error = file.string() + ": writing the PNG file failed";
    return false;
  }
  return true;
}

std::vector<std::filesystem::path> frame_files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const bool numbered = name.size() == 10 && name.ends_with(".png") &&
                          name.find_first_not_of("0123456789") == 6;
    if (numbered && entry.is_regular_file(ec)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

FrameFiles::FrameFiles(std::filesystem::path dir, bool replace) : dir_(std::move(dir)) {
  std::error_code ec;
  if (replace)
    for (const auto& file : frame_files_in(dir_)) std::filesystem::remove(file, ec);
}

void FrameFiles::show(const pc::Frame& frame) {
  if (!error_.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(next_++));
  write_png(dir_ / name, frame, error_);
}

bool FrameFiles::finish(std::string& error) {
  error = error_;
  return error_.empty();
}

}  // namespace host
