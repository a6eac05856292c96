#include "host/png_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/frame_image.h"

namespace host {

namespace {

// Where libpng's output goes: the file, and the system's reason for the
// first write that failed.
struct PngSink {
  std::FILE* file;
  int error = 0;
};

void sink_write(png_structp png, png_bytep data, size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, n, sink->file) == n) return;
  sink->error = errno ? errno : EIO;
  png_error(png, "write");
}

void sink_flush(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) == 0) return;
  sink->error = errno ? errno : EIO;
  png_error(png, "flush");
}

// libpng's failures end in our one line, never in its own text.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// The frame as a PNG into sink; false when libpng failed.
bool encode_png(PngSink& sink, const pc::Frame& frame) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    sink.error = ENOMEM;
    return false;
  }
  // A palette changed while the frame was shown: no one palette holds its
  // colours, so it is written as RGB, a row at a time through rgb.
  const bool indexed = frame.row_palette.empty();
  std::vector<uint8_t> rgb(indexed ? 0 : size_t(frame.width) * 3);
  // libpng reports failure by longjmp; nothing with a destructor lives in between.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, sink_write, sink_flush);
  // Fast deflate, no filters (they do not help indexed pictures): frames
  // are written by the thousand.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (size_t i = 0; i < 256; ++i)
    palette[i] = {frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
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
  return true;
}

}  // namespace

bool write_png(const std::filesystem::path& file, const pc::Frame& frame, std::string& error) {
  errno = 0;
  PngSink sink{std::fopen(file.c_str(), "wb")};
  if (!sink.file) {
    error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool encoded = encode_png(sink, frame);
  // The last bytes may only fail when the file is closed.
  errno = 0;
  if (std::fclose(sink.file) != 0 && encoded) sink.error = errno ? errno : EIO;
  if (encoded && sink.error == 0) return true;
  error = file.string() + ": " + std::strerror(sink.error ? sink.error : EIO);
  // A PNG without its end is no picture; a device or a link is left alone.
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)) &&
      std::filesystem::remove(file, ec))
    error += "; the unfinished file was removed";
  return false;
}

std::vector<std::filesystem::path> frame_files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const bool numbered =
        name.size() == 10 && name.ends_with(".png") && name.find_first_not_of("0123456789") == 6;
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
