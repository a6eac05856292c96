// The independent GIF codecs the image files are checked against: giflib
// (linked) and Pillow (driven through the system's python3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

struct ColourTable {
  int bits = 0;              // 2^bits entries; 0 when absent
  std::vector<uint8_t> rgb;  // 3 bytes an entry, 8-bit components
};

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  ColourTable local;
  std::vector<uint8_t> pixels;  // rows top to bottom
};

struct GifExtension {
  int label = 0;
  std::vector<std::vector<uint8_t>> sub_blocks;
};

struct GifPicture {
  int width = 0, height = 0, background = 0;
  ColourTable global;
  std::vector<GifImage> images;
  std::vector<GifExtension> extensions;  // written before the first image
};

// giflib: decode a file (false + message on failure) and write one as GIF87a.
bool giflib_read(const std::string& path, GifPicture& picture, std::string& error);
bool giflib_write(const std::string& path, const GifPicture& picture, std::string& error);

// Pillow: the first image's palette indices (w x h) and its 768-byte palette.
struct PillowImage {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
};
bool pillow_read(const std::string& path, const std::string& work_dir, PillowImage& image,
                 std::string& error);
// Pillow writes indices with a palette as a GIF (its own encoder).
bool pillow_write(const std::string& path, const std::string& work_dir, const PillowImage& image,
                  bool interlace, std::string& error);

// The pixels after drawing every image of the picture at its place on a
// width x height canvas of `fill`, clipped as the reader clips them.
std::vector<uint8_t> composite(const GifPicture& picture, int width, int height, uint8_t fill);

}  // namespace imagetest
