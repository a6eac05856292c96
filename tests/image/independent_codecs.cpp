/*
 * Plain picture structs are turned into GIF files and back by two outside codecs. The giflib pair
 * calls the library in process and converts colour maps through table_of and map_of. The Pillow
 * pair puts a small Python script and raw data files into work_dir and runs the interpreter on
 * them; the reader then loads the files the script left behind. A failed codec call returns false
 * and puts a message in error. composite needs no codec: it flattens a picture's images onto one
 * canvas of palette indices.
 */
#include "independent_codecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace imagetest {
namespace {

constexpr const char* PYTHON = "/usr/bin/python3";

// An absent map gives bits 0 and no colours, the same state map_of turns back into a null map.
ColourTable table_of(const ColorMapObject* map) {
  ColourTable t;
  if (!map) return t;
  t.bits = map->BitsPerPixel;
  for (int i = 0; i < map->ColorCount; ++i) {
    t.rgb.push_back(map->Colors[i].Red);
    t.rgb.push_back(map->Colors[i].Green);
    t.rgb.push_back(map->Colors[i].Blue);
  }
  return t;
}

// Needs 3 * 2^bits bytes in rgb: bits = 4 reads 16 entries, 48 bytes. The caller owns the returned
// map and releases it with GifFreeMapObject.
ColorMapObject* map_of(const ColourTable& t) {
  if (t.bits == 0) return nullptr;
  std::vector<GifColorType> colours(size_t(1) << t.bits);
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i].Red = t.rgb[3 * i];
    colours[i].Green = t.rgb[3 * i + 1];
    colours[i].Blue = t.rgb[3 * i + 2];
  }
  return GifMakeMapObject(int(colours.size()), colours.data());
}

bool run(const std::string& command, std::string& error) {
  if (std::system(command.c_str()) != 0) {
    error = "failed: " + command;
    return false;
  }
  return true;
}

// A file that cannot be opened gives an empty vector, so callers judge by the size.
std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// picture is replaced only after the whole file has decoded; on failure it keeps its old contents.
// Extensions are not copied, so picture.extensions ends up empty.
bool giflib_read(const std::string& path, GifPicture& picture, std::string& error) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (!gif) {
    error = GifErrorString(code);
    return false;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The error code lives in gif, which DGifCloseFile frees, so the message is taken first.
    error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return false;
  }
  picture = {};
  picture.width = gif->SWidth;
  picture.height = gif->SHeight;
  picture.background = gif->SBackGroundColor;
  picture.global = table_of(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    GifImage image;
    image.left = s.ImageDesc.Left;
    image.top = s.ImageDesc.Top;
    image.width = s.ImageDesc.Width;
    image.height = s.ImageDesc.Height;
    image.interlaced = s.ImageDesc.Interlace;
    image.local = table_of(s.ImageDesc.ColorMap);
    // Copied because closing the file frees the rasters. DGifSlurp has already put interlaced rows
    // back in top-to-bottom order.
    image.pixels.assign(s.RasterBits, s.RasterBits + size_t(image.width) * image.height);
    picture.images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &code);
  return true;
}

bool giflib_write(const std::string& path, const GifPicture& picture, std::string& error) {
  int code = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
  if (!gif) {
    error = GifErrorString(code);
    return false;
  }
  // The version goes out with the screen descriptor, so it has to be chosen before
  // EGifPutScreenDesc.
  EGifSetGifVersion(gif, false);
  bool ok = true;
  ColorMapObject* global = map_of(picture.global);
  // GIF stores the colour resolution minus one, so a picture without a global table still passes
  // 1.
  int resolution = std::max(picture.global.bits, 1);
  ok = EGifPutScreenDesc(gif, picture.width, picture.height, resolution, picture.background,
                         global) == GIF_OK;
  GifFreeMapObject(global);
  for (const GifExtension& e : picture.extensions) {
    // Once a step fails, ok short-circuits every later write, while the loops still run and free
    // the local maps they build.
    ok = ok && EGifPutExtensionLeader(gif, e.label) == GIF_OK;
    for (const auto& block : e.sub_blocks) {
      ok = ok && EGifPutExtensionBlock(gif, int(block.size()), block.data()) == GIF_OK;
    }
    ok = ok && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const GifImage& image : picture.images) {
    ColorMapObject* local = map_of(image.local);
    ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                                image.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // Rows in file order: the four passes when interlaced.
    std::vector<int> order;
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9. giflib writes
    // lines in the order it gets them, so the caller does the interlacing.
    if (image.interlaced) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < image.height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < image.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      auto* row = const_cast<GifPixelType*>(image.pixels.data() + size_t(y) * image.width);
      ok = ok && EGifPutLine(gif, row, image.width) == GIF_OK;
    }
  }
  // Read before EGifCloseFile frees gif. An error from closing is reported only when nothing
  // failed earlier, so the first cause is kept.
  if (!ok) error = GifErrorString(gif->Error);
  if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
    error = GifErrorString(code);
    ok = false;
  }
  return ok;
}

bool pillow_read(const std::string& path, const std::string& work_dir, PillowImage& image,
                 std::string& error) {
  const std::string script = work_dir + "/pillow_read.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before run starts Python. Its assert makes Python exit with a non-zero status for an image
  // that is not palette-based, which run reports as a failure. Short palettes are padded with
  // zeros to 768 bytes.
  std::ofstream(script) << "import sys\n"
                           "from PIL import Image\n"
                           "im = Image.open(sys.argv[1])\n"
                           "im.load()\n"
                           "assert im.mode == 'P', im.mode\n"
                           "open(sys.argv[2], 'wb').write(im.width.to_bytes(2, 'little') + "
                           "im.height.to_bytes(2, 'little') + im.tobytes())\n"
                           "pal = im.getpalette() or []\n"
                           "open(sys.argv[3], 'wb').write(bytes((pal + [0] * 768)[:768]))\n";
  const std::string pixels = work_dir + "/pillow.pixels", palette = work_dir + "/pillow.palette";
  if (!run(std::string(PYTHON) + " " + script + " " + path + " " + pixels + " " + palette, error))
    return false;
  auto p = slurp(pixels);
  if (p.size() < 4) {
    error = "no pixels from Pillow";
    return false;
  }
  // The script puts width and height in front of the indices, low byte first: 0x40 0x01 is 0x40 |
  // 1 << 8 = 320.
  image.width = p[0] | p[1] << 8;
  image.height = p[2] | p[3] << 8;
  image.indices.assign(p.begin() + 4, p.end());
  image.palette = slurp(palette);
  return true;
}

bool pillow_write(const std::string& path, const std::string& work_dir, const PillowImage& image,
                  bool interlace, std::string& error) {
  const std::string script = work_dir + "/pillow_write.py";
  std::ofstream(script)
      << "import sys\n"
         "from PIL import Image\n"
         "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
         "im = Image.frombytes('P', (w, h), open(sys.argv[2], 'rb').read())\n"
         "im.putpalette(open(sys.argv[5], 'rb').read())\n"
         "im.save(sys.argv[1], 'GIF', interlace=int(sys.argv[6]), optimize=False)\n";
  const std::string pixels = work_dir + "/pillow_in.pixels",
                    palette = work_dir + "/pillow_in.palette";
  std::ofstream(pixels, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.indices.data()),
             std::streamsize(image.indices.size()));
  std::ofstream(palette, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.palette.data()),
             std::streamsize(image.palette.size()));
  return run(std::string(PYTHON) + " " + script + " " + path + " " + pixels + " " +
                 std::to_string(image.width) + " " + std::to_string(image.height) + " " + palette +
                 " " + (interlace ? "1" : "0"),
             error);
}

// Later images overwrite earlier ones, with no transparency. left and top must not be negative, as
// they go straight into the canvas offset.
std::vector<uint8_t> composite(const GifPicture& picture, int width, int height, uint8_t fill) {
  std::vector<uint8_t> canvas(size_t(width) * height, fill);
  for (const GifImage& image : picture.images) {
    // Only an image wider than the canvas is cut. On a 320-wide canvas, a 400-wide image at left 0
    // shows its first 320 columns; at left 10 it shows nothing, since 10 + 320 exceeds 320.
    const int w = std::min(width, image.width), h = std::min(height, image.height);
    for (int y = 0; y < h; ++y) {
      // A row that does not fit the target from its left edge is not drawn at all.
      if (image.left + w > width || image.top + y >= height) continue;
      std::copy_n(image.pixels.begin() + ptrdiff_t(y) * image.width, w,
                  canvas.begin() + ptrdiff_t(image.top + y) * width + image.left);
    }
  }
  return canvas;
}

}  // namespace imagetest
