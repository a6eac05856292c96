#include "host/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace host {

bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string& error) {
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
  // libpng reports failure by longjmp; nothing with a destructor lives in between.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = file.string() + ": writing the PNG file failed";
    return false;
  }
  png_init_io(png, out.get());
  // Fast deflate: frames are written by the thousand.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // pHYs holds pixels per unit: a pixel a wide and b tall is b per unit across, a down.
  const PixelAspect aspect = crt_pixel_aspect(image.width, image.height);
  png_set_pHYs(png, info, png_uint_32(aspect.y), png_uint_32(aspect.x), PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.rgb.data() + size_t(y) * image.width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(out.get()) != 0) {
    error = file.string() + ": writing the PNG file failed";
    return false;
  }
  return true;
}

void FrameFiles::show(const pc::Frame& frame) {
  if (!error_.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(next_++));
  frame_to_rgb(frame, image_);
  write_png(dir_ / name, image_, error_);
}

bool FrameFiles::finish(std::string& error) {
  error = error_;
  return error_.empty();
}

}  // namespace host
