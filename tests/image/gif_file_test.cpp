// The GIF reader and writer on a bitmap target (and once on the screen):
// what lands where, the colours, the descriptors, and files that stop early.
#include <gtest/gtest.h>

#include <algorithm>

#include "drivers/vga/vga_driver.h"
#include "gfx/graphics_start.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "image/gif_file.h"
#include "image_fixture.h"
#include "independent_codecs.h"
#include "pc/machine.h"
#include "storage/volume_maintenance.h"

namespace imagetest {
namespace {

using image::GIF_BAD_FORMAT;
using image::GIF_OK;

// Fills 3 << bits component bytes with i * 7 + seed * 31 + 3, cut to eight bits. With bits 4 and
// seed 0 that is 48 bytes beginning 3, 10, 17. Many have one of their low two bits set, so a
// reader that kept those bits would not match the six-bit palettes expected below.
ColourTable ramp_table(int bits, int seed = 0) {
  ColourTable t{bits, {}};
  for (int i = 0; i < (3 << bits); ++i) t.rgb.push_back(uint8_t(i * 7 + seed * 31 + 3));
  return t;
}

// The pixel indices stay below colours and follow from the seed, so the same arguments give the
// same picture. No local table is set here.
GifImage image_of(int left, int top, int w, int h, int colours, uint32_t seed,
                  bool interlaced = false) {
  GifImage im;
  im.left = left;
  im.top = top;
  im.width = w;
  im.height = h;
  im.interlaced = interlaced;
  im.pixels = random_bytes(size_t(w) * h, seed, unsigned(colours));
  return im;
}

class GifFileTest : public ImageTest {
 protected:
  // Writes the picture with giflib as name.
  void make(const std::string& name, const GifPicture& picture) {
    std::string error;
    // A failed ASSERT returns from make alone: the calling test is marked as failed but runs on.
    ASSERT_TRUE(giflib_write(host_path(name), picture, error)) << error;
  }
  // Opens and reads name into the current target; the status after open and
  // the result of gif_read.
  std::pair<uint16_t, uint16_t> read(const std::string& name, image::GifFile** kept = nullptr) {
    image::GifFile* gif = image::gif_open(nullptr, name);
    // Copied now because the close below frees the object that holds it.
    const uint16_t opened = gif->gif_status;
    uint16_t result = 0;
    // A file that did not open is not read, so the pair then holds the open status and 0.
    if (opened == GIF_OK) result = image::gif_read(*gif);
    // A caller that passes kept takes over the open object and must close it; tests do this to
    // look at its fields after the read.
    if (kept) {
      *kept = gif;
    } else {
      image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
    }
    return {opened, result};
  }
};

TEST_F(GifFileTest, OpenRefusesAnythingButGif87a) {
  GifPicture p{4, 4, 0, ramp_table(1), {image_of(0, 0, 4, 4, 2, 1)}, {}};
  make("a.gif", p);
  auto bytes = read_file("a.gif");
  // Index 4 of "GIF87a" is the 7, so the signature becomes "GIF89a" while the rest of the file
  // stays as it was.
  bytes[4] = '9';
  write_file("b.gif", bytes);
  // The file ends inside the six-byte signature, which has to show as a read error and not as a
  // bad format.
  write_file("c.gif", {'G', 'I', 'F'});
  struct Case {
    const char* name;
    uint16_t status;
  } cases[] = {{"a.gif", GIF_OK},
               {"b.gif", GIF_BAD_FORMAT},
               {"c.gif", storage::STREAM_READ_ERROR},
               {"none.gif", storage::STREAM_NOT_FOUND}};
  for (const Case& c : cases) {
    // An object is expected back even for a missing file. Its status tells the cases apart, and it
    // still has to be closed.
    image::GifFile* gif = image::gif_open(nullptr, c.name);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->gif_status, c.status) << c.name;
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  }
}

TEST_F(GifFileTest, SixteenColourTableArrivesAsSixBitComponents) {
  GifPicture p{8, 8, 3, ramp_table(4), {image_of(0, 0, 8, 8, 16, 2)}, {}};
  make("p.gif", p);
  select_bitmap(8, 8);
  image::GifFile* gif = nullptr;
  EXPECT_EQ(read("p.gif", &gif), (std::pair<uint16_t, uint16_t>{GIF_OK, 1}));
  EXPECT_EQ(gif->colour_bits, 4);
  EXPECT_EQ(gif->global_table, 1);
  EXPECT_EQ(gif->background, 3);
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  // The 16 colours take 48 of the 768 bytes; the other 720 must be zero. Components lose their low
  // two bits, so rgb[1], which is 10, arrives as 2.
  std::vector<uint8_t> expected(768, 0);
  for (int i = 0; i < 48; ++i) expected[i] = uint8_t(p.global.rgb[i] >> 2);
  EXPECT_EQ(bitmap_palette(), expected);
  EXPECT_EQ(bitmap_pixels(), p.images[0].pixels);
}

// The reader has to put interlaced rows back in order, so the interlaced file must yield the
// pixels of the plain image, top row first.
TEST_F(GifFileTest, InterlacedAndPlainStorageGiveTheSamePixels) {
  const GifImage plain = image_of(0, 0, 320, 200, 256, 3);
  GifImage interlaced = plain;
  interlaced.interlaced = true;
  make("plain.gif", {320, 200, 0, ramp_table(8), {plain}, {}});
  make("inter.gif", {320, 200, 0, ramp_table(8), {interlaced}, {}});
  // Equal files would mean that the interlace flag had no effect, and the check below would prove
  // nothing.
  ASSERT_NE(read_file("plain.gif"), read_file("inter.gif"));
  select_bitmap(320, 200);
  ASSERT_EQ(read("inter.gif").second, 1);
  EXPECT_EQ(bitmap_pixels(), plain.pixels);
}

// Interlaced images of every small height: the passes cover each row once.
TEST_F(GifFileTest, InterlacePassesCoverEveryRowOfAnyHeight) {
  // GIF stores interlaced rows in four passes: from row 0 in steps of 8, from 4 by 8, from 2 by 4
  // and from 1 by 2. Height 5 gives the order 0, 4, 2, 1, 3. Height 1 leaves three passes empty,
  // and height 17 brings a third row, 16, into the first pass.
  for (int h = 1; h <= 17; ++h) {
    const GifImage im = image_of(0, 0, 5, h, 256, uint32_t(h), true);
    make("i.gif", {5, 17, 0, ramp_table(8), {im}, {}});
    select_bitmap(5, 17, 0xEE);
    ASSERT_EQ(read("i.gif").second, 1) << h;
    auto pixels = bitmap_pixels();
    std::vector<uint8_t> expected = im.pixels;
    // The image is as wide as the target, so the rows below it can simply be appended. At height
    // 3, 15 image bytes are followed by 70 that must still hold the fill.
    expected.resize(5 * 17, 0xEE);
    EXPECT_EQ(pixels, expected) << "height " << h;
    // select_bitmap allocates shared bitmap 0 again in the next round, so this round's memory is
    // given back first.
    gfx::bitmap_free(gfx::shared_bitmap(0));
  }
}

TEST_F(GifFileTest, ImagesLandAtTheirOffsetClippedToTheTarget) {
  // On the 64 by 50 target the last four images cross an edge: 90 columns against 64, 70 rows
  // against 50, 50 + 20 = 70 columns, and 45 + 10 = 55 rows.
  struct Case {
    const char* name;
    GifImage image;
  } cases[] = {
      {"inside", image_of(10, 20, 30, 15, 256, 4)},
      {"wider_than_target", image_of(0, 5, 90, 10, 256, 5)},
      {"taller_than_target", image_of(3, 0, 20, 70, 256, 6)},
      {"offset_past_the_right_edge", image_of(50, 0, 20, 5, 256, 7)},  // no row fits: none is drawn
      {"offset_past_the_bottom", image_of(0, 45, 10, 10, 256, 8)},
  };
  for (const Case& c : cases) {
    GifPicture p{64, 50, 0, ramp_table(8), {c.image}, {}};
    make("o.gif", p);
    select_bitmap(64, 50, 0xEE);
    ASSERT_EQ(read("o.gif"), (std::pair<uint16_t, uint16_t>{GIF_OK, 1})) << c.name;
    // composite gets the same 0xEE fill as the target, so a pixel drawn where it should not be is
    // caught too.
    EXPECT_EQ(bitmap_pixels(), composite(p, 64, 50, 0xEE)) << c.name;
    gfx::bitmap_free(gfx::shared_bitmap(0));
  }
}

TEST_F(GifFileTest, ExtensionOfSeveralSubBlocksKeepsTheFirst) {
  GifPicture p{6, 6, 0, ramp_table(8), {image_of(0, 0, 6, 6, 256, 9)}, {}};
  // 255 bytes is the largest GIF sub-block, as its length is stored in one byte. The pattern has
  // no repeated value, so lost or shifted bytes show.
  std::vector<uint8_t> first(255);
  for (int i = 0; i < 255; ++i) first[i] = uint8_t(i ^ 0x5A);
  // The 3-byte and 200-byte sub-blocks must be passed over without replacing the first, and the
  // reader must still find the next extension after them.
  p.extensions.push_back({0xAB, {first, {1, 2, 3}, std::vector<uint8_t>(200, 9)}});
  p.extensions.push_back({0xCD, {{7, 7}}});
  make("e.gif", p);
  select_bitmap(6, 6);
  image::GifFile* gif = nullptr;
  ASSERT_EQ(read("e.gif", &gif).second, 1);
  EXPECT_EQ(gif->extension_label, 0xCD);  // the last one read
  // extension[0] holds the length of the kept sub-block; its data starts at index 1.
  EXPECT_EQ(gif->extension[0], 2);
  EXPECT_EQ(gif->extension[1], 7);
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  EXPECT_EQ(bitmap_pixels(), p.images[0].pixels);

  // With the second extension gone, the fields keep what the long one left, so its first sub-block
  // can be checked in full.
  p.extensions.pop_back();
  make("e1.gif", p);
  ASSERT_EQ(read("e1.gif", &gif).second, 1);
  EXPECT_EQ(gif->extension_label, 0xAB);
  EXPECT_EQ(gif->extension[0], 255);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), gif->extension + 1));
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
}

// Two 16 by 8 images fill the screen one above the other, so damage at the second leaves the first
// complete. The damage lies behind the header and colour table, which makes it a matter for
// gif_read and not for gif_open.
TEST_F(GifFileTest, FilesThatStopEarlyKeepWhatWasDrawn) {
  GifPicture p{
      16, 16, 0, ramp_table(8), {image_of(0, 0, 16, 8, 256, 10), image_of(0, 8, 16, 8, 256, 11)},
      {}};
  make("two.gif", p);
  const auto good = read_file("two.gif");
  // The second image's separator, then left 0, top 8, width 16 and height 8 as little-endian
  // words.
  const std::vector<uint8_t> descriptor{',', 0, 0, 8, 0, 16, 0, 8, 0};
  // The first descriptor begins at 13 + 768 = 781, so a search from 800 starts beyond it. A miss
  // gives good.size(), which the assertion below reports.
  const size_t second_image =
      size_t(std::search(good.begin() + 800, good.end(), descriptor.begin(), descriptor.end()) -
             good.begin());
  ASSERT_LT(second_image, good.size());

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t status;
    size_t rows_drawn;  // of the 16, from the top
  };
  auto stray = good;
  // The extra byte stands where the reader looks for the start of the next block.
  stray.insert(stray.begin() + ptrdiff_t(second_image), 'X');
  // Ten descriptor bytes, the code size, a sub-block length and two data bytes make 14, so the
  // file ends inside the first sub-block.
  auto truncated_data =
      std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(second_image) + 14);
  // Both images are complete and must be drawn, yet the read has to fail because the closing ';'
  // is gone.
  auto no_trailer = std::vector<uint8_t>(good.begin(), good.end() - 1);
  auto bad_code_size = good;
  // The code size follows the ten descriptor bytes. A size of 12 would start with 13-bit codes,
  // and GIF codes have at most 12 bits.
  bad_code_size[second_image + 10] = 12;
  const Case cases[] = {
      {"stray_byte_between_images", stray, GIF_BAD_FORMAT, 8},
      {"second_image_cut_short", truncated_data, storage::STREAM_VOLUME_ERROR, 8},
      {"no_trailer", no_trailer, storage::STREAM_READ_ERROR, 16},
      {"code_size_12", bad_code_size, storage::STREAM_VOLUME_ERROR, 8},
  };
  std::vector<uint8_t> all = p.images[0].pixels;
  all.insert(all.end(), p.images[1].pixels.begin(), p.images[1].pixels.end());
  for (const Case& c : cases) {
    write_file("bad.gif", c.file);
    select_bitmap(16, 16, 0xEE);
    image::GifFile* gif = nullptr;
    EXPECT_EQ(read("bad.gif", &gif).second, 0) << c.name;
    EXPECT_EQ(gif->gif_status, c.status) << c.name;
    // The decoder must have been ended even though the read failed.
    EXPECT_EQ(gif->lzw.active, 0) << c.name;
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
    auto pixels = bitmap_pixels();
    // Compares just the rows that have to survive, 16 * 8 = 128 bytes when the second image fails.
    // The content below them is left open.
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + ptrdiff_t(16 * c.rows_drawn), pixels.begin()))
        << c.name;
    gfx::bitmap_free(gfx::shared_bitmap(0));
  }
}

struct RoundTripSize {
  uint16_t width, height;
  unsigned colours;
};

class GifRoundTrip : public GifFileTest, public ::testing::WithParamInterface<RoundTripSize> {};

TEST_P(GifRoundTrip, WrittenBitmapReadsBackTheSame) {
  const auto [w, h, colours] = GetParam();
  const auto pixels = random_bytes(size_t(w) * h, w * 131u + h, colours);
  // Components stay below 64 because the writer shifts them left by two and the reader shifts them
  // back: 63 is stored as 252 and returns as 63.
  const auto palette = random_bytes(768, w + 7u, 64);
  select_bitmap(w, h);
  set_bitmap(pixels, palette);
  image::GifFile out;
  image::gif_create(out, "rt.gif");
  ASSERT_EQ(out.gif_status, GIF_OK);
  ASSERT_EQ(image::gif_write(out), 1);
  // out is a local object, so the close gets 0 and not STREAM_CLOSE_AND_FREE, which goes with
  // objects made by gif_open.
  image::gif_close(&out, 0);

  // With the target blanked, a match has to come from the file and not from what was stored above.
  set_bitmap(std::vector<uint8_t>(pixels.size(), 0), std::vector<uint8_t>(768, 0));
  ASSERT_EQ(read("rt.gif"), (std::pair<uint16_t, uint16_t>{GIF_OK, 1}));
  EXPECT_EQ(bitmap_pixels(), pixels);
  EXPECT_EQ(bitmap_palette(), palette);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifRoundTrip,
                         ::testing::Values(RoundTripSize{1, 1, 256}, RoundTripSize{320, 200, 256},
                                           RoundTripSize{320, 200, 2}, RoundTripSize{17, 3, 256},
                                           RoundTripSize{256, 256, 16},
                                           RoundTripSize{1000, 9, 256}),
                         [](const auto& info) {
                           // GoogleTest needs distinct names made of letters, digits and
                           // underscores. The colour count is included because 320x200 occurs with
                           // 256 and with 2 colours.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) + "_" +
                                  std::to_string(info.param.colours);
                         });

// As the scenes read their pictures: from the mounted volume.
TEST_F(GifFileTest, WrittenAndReadInsideAVolume) {
  // Creating the volume is what should redirect the write and the read; the GIF calls are the same
  // as in the round trip above.
  ASSERT_NE(storage::volume_create("pics.vol"), 0);
  const auto pixels = random_bytes(64000, 21);
  const auto palette = random_bytes(768, 22, 64);
  select_bitmap(320, 200);
  set_bitmap(pixels, palette);
  image::GifFile out;
  image::gif_create(out, "face.gif");
  ASSERT_EQ(out.gif_status, GIF_OK);
  ASSERT_EQ(image::gif_write(out), 1);
  image::gif_close(&out, 0);
  // Shows that the picture did not land as a loose file on the drive, from which the read below
  // could also have succeeded.
  EXPECT_FALSE(std::filesystem::exists(drive_ / "face.gif"));

  set_bitmap(std::vector<uint8_t>(64000, 0), std::vector<uint8_t>(768, 0));
  ASSERT_EQ(read("face.gif"), (std::pair<uint16_t, uint16_t>{GIF_OK, 1}));
  EXPECT_EQ(bitmap_pixels(), pixels);
  EXPECT_EQ(bitmap_palette(), palette);
}

TEST_F(GifFileTest, WriterLaysOutTheTargetAsGif87a) {
  select_bitmap(3, 2);
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i % 64);
  set_bitmap({1, 2, 3, 4, 5, 6}, palette);
  image::GifFile out;
  image::gif_create(out, "w.gif");
  ASSERT_EQ(image::gif_write(out), 1);
  image::gif_close(&out, 0);
  const auto f = read_file("w.gif");
  // Header 13, colour table 768, descriptor 10 and code size 1 put the sub-block length at offset
  // 792. Six pixels fit in one sub-block, so its data, 2 bytes for length and terminator, and 1
  // for the trailer complete the size.
  ASSERT_EQ(f.size(), 13u + 768 + 10 + 1 + f[13 + 768 + 10 + 1] + 2 + 1);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF87a");
  // Width 3 and height 2 are little-endian words. 0xD7 is 1 101 0 111 in binary: a global table, 6
  // bits per component, unsorted, 2^(7+1) = 256 entries. The background, f[11], is compared with
  // itself, so its value is left open.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 6, f.begin() + 13),
            (std::vector<uint8_t>{3, 0, 2, 0, 0xD7, f[11], 0}));
  for (int i = 0; i < 768; ++i) ASSERT_EQ(f[13 + i], uint8_t(palette[i] << 2)) << i;
  // The descriptor starts at 13 + 768 = 781. Its last 0 means no local table and no interlacing.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 781, f.begin() + 791),
            (std::vector<uint8_t>{',', 0, 0, 0, 0, 3, 0, 2, 0, 0}));
  EXPECT_EQ(f[791], 8);  // code size
  EXPECT_EQ(f.back(), ';');
}

TEST_F(GifFileTest, ReadsOntoTheScreenWithItsColours) {
  // The driver is installed and its file written before gfx_start, which is given that file's
  // name.
  drivers::install_vga_driver(machine());
  write_file("vga.drv", drivers::write_vga_driver_file());
  ASSERT_EQ(gfx::gfx_start("vga.drv", 0), 1);
  GifPicture p{320, 200, 5, ramp_table(8, 1), {image_of(40, 30, 100, 60, 256, 12, true)}, {}};
  make("s.gif", p);
  ASSERT_EQ(read("s.gif"), (std::pair<uint16_t, uint16_t>{GIF_OK, 1}));
  std::vector<uint8_t> screen(64000);
  // The screen holds one byte per pixel, 320 to a row from 0xA0000, so 64000 bytes cover its 200
  // rows.
  machine().video.read_block(0xA0000, screen.data(), 64000);
  const auto expected = composite(p, 320, 200, 0);
  // Compares the image's own rectangle, columns 40 to 139 of rows 30 to 89, and leaves the rest of
  // the screen unchecked.
  for (int y = 30; y < 90; ++y) {
    ASSERT_TRUE(std::equal(expected.begin() + y * 320 + 40, expected.begin() + y * 320 + 140,
                           screen.begin() + y * 320 + 40))
        << "row " << y;
  }
  storage::MemoryBlock palette = alloc(768);
  gfx::gfx_get_palette(palette.base);
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(bytes_of(palette, uint32_t(i), 1)[0], p.global.rgb[i] >> 2) << i;
  EXPECT_EQ(gfx::gfx_get_background(), 5);
  gfx::gfx_stop();
}

TEST_F(GifFileTest, WritesTheScreen) {
  drivers::install_vga_driver(machine());
  write_file("vga.drv", drivers::write_vga_driver_file());
  ASSERT_EQ(gfx::gfx_start("vga.drv", 0), 1);
  const auto pixels = random_bytes(64000, 23);
  const auto palette = random_bytes(768, 24, 64);
  storage::MemoryBlock colours = alloc(768);
  store(colours, 0, palette);
  gfx::gfx_set_palette(colours.base);
  // The pixels go straight into video memory, past the drawing calls, so gif_write meets known
  // screen contents.
  machine().video.write_block(0xA0000, pixels.data(), 64000);
  image::GifFile out;
  image::gif_create(out, "screen.gif");
  ASSERT_EQ(image::gif_write(out), 1);
  image::gif_close(&out, 0);
  gfx::gfx_stop();

  GifPicture decoded;
  std::string error;
  // Decoding with giflib keeps a mistake shared by our writer and reader from cancelling itself
  // out.
  ASSERT_TRUE(giflib_read(host_path("screen.gif"), decoded, error)) << error;
  EXPECT_EQ(decoded.width, 320);
  EXPECT_EQ(decoded.height, 200);
  ASSERT_EQ(decoded.images.size(), 1u);
  EXPECT_EQ(decoded.images[0].pixels, pixels);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(decoded.global.rgb[i], palette[i] << 2) << i;
}

}  // namespace
}  // namespace imagetest
