// Interoperability: what we write decodes to the same pixels and colours in
// giflib and in Pillow; what they write (interlaced or not, 1-, 4- and 8-bit
// tables, local tables, offsets, several images, extensions, tables that
// fill and restart) reads in our reader to exactly their pixels.
#include <gtest/gtest.h>

#include "image/gif_file.h"
#include "image_fixture.h"
#include "independent_codecs.h"

namespace imagetest {
namespace {

// A table has 3 << bits bytes: 48 for bits 4, 768 for bits 8. The components use all eight bits,
// so the reader's reduction to six is exercised.
ColourTable table(int bits, uint32_t seed) { return {bits, random_bytes(size_t(3) << bits, seed)}; }

// The default local table has 0 bits, which stands for no local table; DecodeToGiflibsPixels tests
// local.bits for that.
GifImage image(int left, int top, int w, int h, int colours, uint32_t seed, bool interlaced = false,
               ColourTable local = {}) {
  GifImage im{left,
              top,
              w,
              h,
              interlaced,
              std::move(local),
              random_bytes(size_t(w) * h, seed, unsigned(colours))};
  return im;
}

// A picture with long runs and a few colours: long strings in the table.
GifImage banded(int w, int h, bool interlaced) {
  GifImage im{0, 0, w, h, interlaced, {}, std::vector<uint8_t>(size_t(w) * h)};
  // Bands are 37 columns wide and 23 rows high, and the index rises by one at each border,
  // wrapping after 4. Pixel x 40, y 50 gives 1 + 2 = 3; x 200, y 0 gives 5 % 5 = 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.pixels[size_t(y) * w + x] = uint8_t((x / 37 + y / 23) % 5);
  return im;
}

std::vector<uint8_t> six_bit(const ColourTable& t) {
  // The vector has all 768 bytes, so the colours beyond a short table are expected to be zero.
  // Dropping two bits turns 255 into 63.
  std::vector<uint8_t> v(768, 0);
  for (size_t i = 0; i < t.rgb.size(); ++i) v[i] = uint8_t(t.rgb[i] >> 2);
  return v;
}

// Both helpers work on shared bitmap 0 and leave it allocated, so a test can look at the pixels
// afterwards and has to free the bitmap before it calls a helper again. Their ASSERTs return from
// the helper alone, not from the test.
class GifInterop : public ImageTest {
 protected:
  void write_ours(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette,
                  uint16_t w, uint16_t h) {
    // The bitmap has to exist before set_bitmap can copy into it.
    select_bitmap(w, h);
    set_bitmap(pixels, palette);
    image::GifFile out;
    image::gif_create(out, "ours.gif");
    ASSERT_EQ(out.gif_status, image::GIF_OK);
    ASSERT_EQ(image::gif_write(out), 1);
    // Closed here because the other decoders open the finished file by its host path.
    image::gif_close(&out, 0);
  }
  void read_ours(const std::string& name, uint16_t w, uint16_t h) {
    // The fill marks pixels that no image covers; the test passes the same 0xEE to composite.
    select_bitmap(w, h, 0xEE);
    image::GifFile* gif = image::gif_open(nullptr, name);
    ASSERT_EQ(gif->gif_status, image::GIF_OK);
    EXPECT_EQ(image::gif_read(*gif), 1) << gif->gif_status;
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  }
};

struct WriteCase {
  const char* name;
  uint16_t width, height;
  unsigned colours;
};

class OurGifInOtherDecoders : public GifInterop, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(OurGifInOtherDecoders, GiveTheSamePixelsAndColours) {
  const WriteCase& c = GetParam();
  const auto pixels = random_bytes(size_t(c.width) * c.height, c.width * 7u + c.height, c.colours);
  // Palette values are kept below 64, the range of the bitmap's six-bit components.
  const auto palette = random_bytes(768, c.colours, 64);
  write_ours(pixels, palette, c.width, c.height);
  // The file holds eight-bit components made by a shift, so 63 must appear as 252 and not as 255
  // in both decoders.
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 768; ++i) rgb[i] = uint8_t(palette[i] << 2);

  GifPicture decoded;
  std::string error;
  ASSERT_TRUE(giflib_read(host_path("ours.gif"), decoded, error)) << error;
  EXPECT_EQ(decoded.width, c.width);
  EXPECT_EQ(decoded.height, c.height);
  ASSERT_EQ(decoded.images.size(), 1u);
  EXPECT_EQ(decoded.images[0].pixels, pixels);
  EXPECT_EQ(decoded.global.rgb, rgb);

  PillowImage pil;
  ASSERT_TRUE(pillow_read(host_path("ours.gif"), drive_.path().string(), pil, error)) << error;
  EXPECT_EQ(pil.width, c.width);
  EXPECT_EQ(pil.height, c.height);
  EXPECT_EQ(pil.indices, pixels);
  EXPECT_EQ(pil.palette, rgb);
}

// Noise adds a table entry with almost every code, so even 64000 pixels fill the 4096 codes many
// times over. The 640 by 400 case has 256000 pixels, more than a 16-bit count can hold. One pixel,
// one row and one column are the smallest shapes.
INSTANTIATE_TEST_SUITE_P(Pictures, OurGifInOtherDecoders,
                         ::testing::Values(WriteCase{"noise_320x200", 320, 200, 256},
                                           WriteCase{"noise_640x400_restarts", 640, 400, 256},
                                           WriteCase{"two_colours", 320, 200, 2},
                                           WriteCase{"sixteen_colours", 123, 45, 16},
                                           WriteCase{"one_pixel", 1, 1, 256},
                                           WriteCase{"one_row", 1000, 1, 256},
                                           WriteCase{"one_column", 1, 300, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifInterop, FlatAndBandedPicturesDecodeElsewhere) {
  std::string error;
  const GifImage bands = banded(320, 200, false);
  // In the flat picture the strings grow by one pixel at a time, so the encoder uses a code right
  // after defining it, before a decoder has entered it in its own table. The bands mix long runs
  // with changes of colour.
  for (const auto& pixels : {std::vector<uint8_t>(64000, 9), bands.pixels}) {
    write_ours(pixels, random_bytes(768, 1, 64), 320, 200);
    GifPicture decoded;
    ASSERT_TRUE(giflib_read(host_path("ours.gif"), decoded, error)) << error;
    // at(0) throws when no image was decoded, which fails the test and avoids an access outside
    // the vector.
    EXPECT_EQ(decoded.images.at(0).pixels, pixels);
    PillowImage pil;
    ASSERT_TRUE(pillow_read(host_path("ours.gif"), drive_.path().string(), pil, error)) << error;
    EXPECT_EQ(pil.indices, pixels);
    // The next round's write_ours allocates the bitmap again.
    gfx::bitmap_free(gfx::shared_bitmap(0));
  }
}

struct GiflibCase {
  const char* name;
  GifPicture picture;
};

class GiflibFilesInOurReader : public GifInterop,
                               public ::testing::WithParamInterface<GiflibCase> {};

TEST_P(GiflibFilesInOurReader, DecodeToGiflibsPixels) {
  const GifPicture& made = GetParam().picture;
  std::string error;
  ASSERT_TRUE(giflib_write(host_path("made.gif"), made, error)) << error;
  // giflib reads its own file back, and that result is the yardstick. Both readers are thus
  // compared on the same bytes, and made serves to produce the file and nothing else.
  GifPicture reference;
  ASSERT_TRUE(giflib_read(host_path("made.gif"), reference, error)) << error;
  // The target has the size of the logical screen, so image offsets apply to it unchanged.
  read_ours("made.gif", uint16_t(reference.width), uint16_t(reference.height));
  EXPECT_EQ(bitmap_pixels(), composite(reference, reference.width, reference.height, 0xEE));
  // The palette is the last colour table read.
  ColourTable last = reference.global;
  // A later local table replaces an earlier one. In local_tables_and_several_images the images
  // carry a 4-bit table, none and a 1-bit table, so the 1-bit one is left.
  for (const GifImage& im : reference.images)
    if (im.local.bits) last = im.local;
  // Those two colours fill 6 bytes and six_bit pads the other 762 with zeros, so a short table
  // must replace the whole palette and not just its first entries.
  EXPECT_EQ(bitmap_palette(), six_bit(last));
}

GifPicture with_extensions() {
  GifPicture p{100, 80, 0, table(8, 1), {image(0, 0, 100, 80, 256, 2)}, {}};
  // A full sub-block is followed by a short one and another full one. The reader has to follow the
  // length bytes to the zero terminator, or it will not find the image behind them.
  p.extensions.push_back({0xAB, {random_bytes(255, 3), random_bytes(10, 4), random_bytes(255, 5)}});
  p.extensions.push_back({0x01, {{42}}});
  return p;
}

// The cases vary one property at a time where they can. With several images the third, at 5,5,
// lies on top of the first, so drawing order matters. With no global table the palette has to come
// from the image.
INSTANTIATE_TEST_SUITE_P(
    Files, GiflibFilesInOurReader,
    ::testing::Values(
        GiflibCase{"plain_8_bit",
                   {320, 200, 0, table(8, 10), {image(0, 0, 320, 200, 256, 11)}, {}}},
        GiflibCase{"interlaced_8_bit",
                   {320, 200, 0, table(8, 12), {image(0, 0, 320, 200, 256, 13, true)}, {}}},
        GiflibCase{"one_bit", {64, 48, 1, table(1, 14), {image(0, 0, 64, 48, 2, 15)}, {}}},
        GiflibCase{"one_bit_interlaced",
                   {64, 48, 1, table(1, 16), {image(0, 0, 64, 48, 2, 17, true)}, {}}},
        GiflibCase{"four_bit", {200, 100, 0, table(4, 18), {image(0, 0, 200, 100, 16, 19)}, {}}},
        GiflibCase{"offset_inside_the_screen",
                   {320, 200, 0, table(8, 20), {image(17, 33, 100, 90, 256, 21)}, {}}},
        GiflibCase{"local_tables_and_several_images",
                   {160,
                    120,
                    0,
                    table(8, 22),
                    {image(0, 0, 160, 60, 256, 23, false, table(4, 24)),
                     image(10, 60, 140, 60, 16, 25, true),
                     image(5, 5, 30, 30, 2, 26, false, table(1, 27))},
                    {}}},
        GiflibCase{"no_global_table",
                   {50, 50, 0, {}, {image(0, 0, 50, 50, 256, 28, false, table(8, 29))}, {}}},
        GiflibCase{"extensions_of_several_sub_blocks", with_extensions()},
        GiflibCase{"banded_runs_interlaced",
                   {320, 200, 0, table(8, 30), {banded(320, 200, true)}, {}}},
        GiflibCase{"noise_with_table_restarts",
                   {640, 400, 0, table(8, 31), {image(0, 0, 640, 400, 256, 32)}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PillowCase {
  const char* name;
  int width, height;
  // Limits the random indices; a banded picture ignores it and uses 0 to 4.
  unsigned colours;
  bool interlace;
  bool banded;
};

class PillowFilesInOurReader : public GifInterop,
                               public ::testing::WithParamInterface<PillowCase> {};

TEST_P(PillowFilesInOurReader, DecodeToPillowsPixels) {
  const PillowCase& c = GetParam();
  PillowImage in{c.width, c.height, {}, random_bytes(768, 40)};
  in.indices = c.banded ? banded(c.width, c.height, false).pixels
                        : random_bytes(size_t(c.width) * c.height, uint32_t(c.width), c.colours);
  std::string error;
  ASSERT_TRUE(pillow_write(host_path("pil.gif"), drive_.path().string(), in, c.interlace, error))
      << error;
  const auto file = read_file("pil.gif");
  // Our reader accepts GIF87a alone, so another signature from Pillow is reported here and not as
  // a decoding failure.
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  PillowImage reference;
  ASSERT_TRUE(pillow_read(host_path("pil.gif"), drive_.path().string(), reference, error)) << error;
  read_ours("pil.gif", uint16_t(c.width), uint16_t(c.height));
  // The picture covers the whole target, so no composite is needed. The indices are compared here
  // and the palette is not.
  EXPECT_EQ(bitmap_pixels(), reference.indices);
}

// The 77 rows of four_colours do not divide by 8, so its interlace passes hold 10, 10, 19 and 38
// rows.
INSTANTIATE_TEST_SUITE_P(Files, PillowFilesInOurReader,
                         ::testing::Values(PillowCase{"noise_interlaced", 320, 200, 256, true,
                                                      false},
                                           PillowCase{"noise_plain", 320, 200, 256, false, false},
                                           PillowCase{"noise_large", 700, 500, 256, false, false},
                                           PillowCase{"four_colours", 99, 77, 4, true, false},
                                           PillowCase{"banded", 320, 200, 5, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imagetest
