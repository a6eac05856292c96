// Every file of the art: the size and format its scene needs, read back by
// the program's own readers, and the palette conventions its scene relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>

#include "art/art_files.h"
#include "art/picture_files.h"
#include "art_test_support.h"

namespace {

using art::ArtFile;
using art::ArtKind;
using art::IndexedPicture;
using art::PaletteData;

double brightness(const PaletteData& p, int e) {
  return 0.299 * p[3 * e] + 0.587 * p[3 * e + 1] + 0.114 * p[3 * e + 2];
}

class ArtFiles : public arttest::BuiltArtTest {};

// Each file reads back through the reader its scene uses, at its size, with
// components of 0..63 and pixels only in the entries its scene leaves it.
TEST_F(ArtFiles, EachReadsBackAtItsSizeInItsPaletteRange) {
  for (const ArtFile& f : art::art_files()) {
    SCOPED_TRACE(f.name);
    if (f.kind == ArtKind::PALETTE) {
      const std::optional<PaletteData> p = art::read_palette(f.name);
      ASSERT_TRUE(p);
      EXPECT_LE(*std::max_element(p->begin(), p->end()), 63);
      continue;
    }
    const std::optional<IndexedPicture> p = f.kind == ArtKind::GIF
                                                ? art::read_gif(f.name, f.width, f.height)
                                                : art::read_image_block(f.name);
    ASSERT_TRUE(p);
    if (f.width) {
      EXPECT_EQ(p->width, f.width);
    }
    EXPECT_EQ(p->height, f.height);
    if (f.kind == ArtKind::GIF) {
      EXPECT_LE(*std::max_element(p->palette.begin(), p->palette.end()), 63);
    }
    const int last = f.range.first + f.range.count - 1;
    std::set<int> outside;
    for (uint8_t i : p->pixels)
      if (i < f.range.first || i > last) outside.insert(i);
    // Around the sprite is its key, around the title and the strips black.
    if (f.kind == ArtKind::IMAGE_BLOCK)
      outside.erase(std::string(f.name) == "sf01.aim" ? art::SPRITE_KEY : 0);
    EXPECT_TRUE(outside.empty()) << "first entry outside the range: " << *outside.begin();
    // A picture, not a flat fill: it uses a good part of its entries.
    if (f.kind == ArtKind::GIF) {
      const std::set<uint8_t> used(p->pixels.begin(), p->pixels.end());
      EXPECT_GE(used.size(), size_t(f.range.count) * 2 / 3);
    }
  }
}

TEST_F(ArtFiles, TheGlowRampCoolsFromWhiteHeatToBlack) {
  const std::optional<PaletteData> p = art::read_palette("vecs.col");
  ASSERT_TRUE(p);
  EXPECT_EQ(brightness(*p, 0), 0);
  EXPECT_GE(brightness(*p, 255), 60);  // the dot itself: white heat
  for (int e = 1; e < 256; ++e) ASSERT_GE(brightness(*p, e), brightness(*p, e - 1)) << e;
  // Red leads, then green, then blue: through red and yellow, never grey.
  EXPECT_GT((*p)[3 * 100], (*p)[3 * 100 + 1]);
  EXPECT_GT((*p)[3 * 100 + 1], (*p)[3 * 100 + 2]);
}

TEST_F(ArtFiles, TheFireRampRisesToWhiteHeatAtItsSeed) {
  const std::optional<PaletteData> p = art::read_palette("another.col");
  ASSERT_TRUE(p);
  EXPECT_EQ(brightness(*p, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(p->begin() + 3 * 128, p->begin() + 3 * 129),
            (std::vector<uint8_t>{63, 63, 63}));
  for (int e = 1; e <= 128; ++e)
    for (int c = 0; c < 3; ++c)
      ASSERT_GE((*p)[3 * e + c], (*p)[3 * (e - 1) + c]) << e << " component " << c;
}

// The ball flies over the lab with the lab's palette: its shades are the
// entries the lab leaves free, and its key never shows inside it.
TEST_F(ArtFiles, TheSpriteIsABallWithItsKeyOnlyAroundIt) {
  const std::optional<IndexedPicture> ball = art::read_image_block("sf01.aim");
  const std::optional<IndexedPicture> lab = art::read_gif("kvlab.gif", 320, 200);
  ASSERT_TRUE(ball && lab);
  // Every row's key pixels are at its two ends, never between opaque ones.
  int opaque = 0;
  for (int y = 0; y < ball->height; ++y) {
    const auto row = ball->pixels.begin() + y * ball->width;
    const auto first =
        std::find_if(row, row + ball->width, [](uint8_t i) { return i != art::SPRITE_KEY; });
    const auto last =
        std::find_if(std::make_reverse_iterator(row + ball->width), std::make_reverse_iterator(row),
                     [](uint8_t i) { return i != art::SPRITE_KEY; })
            .base();
    for (auto it = first; it < last; ++it) ASSERT_NE(*it, art::SPRITE_KEY) << "row " << y;
    opaque += int(last > first ? last - first : 0);
  }
  EXPECT_GT(opaque, 16 * 16 * 2 / 3);  // a round ball fills about pi / 4 of its square
  EXPECT_LT(opaque, 16 * 16);
  // Shaded: from a dark rim to a bright highlight.
  std::vector<double> light;
  for (uint8_t i : ball->pixels)
    if (i != art::SPRITE_KEY) light.push_back(brightness(lab->palette, i));
  EXPECT_GT(
      *std::max_element(light.begin(), light.end()) - *std::min_element(light.begin(), light.end()),
      30);
}

// The strips scroll 3760 pixels in all: with their 25-pixel gaps the last
// word has left the screen (starting at x = 320) before the fire ends.
TEST_F(ArtFiles, TheStripsFitTheirJourney) {
  int travel = 0;
  for (int k = 1; k <= art::STRIP_COUNT; ++k) {
    const std::string name = (k < 10 ? "0" : "") + std::to_string(k) + ".aim";
    const std::optional<IndexedPicture> strip = art::read_image_block(name);
    ASSERT_TRUE(strip) << name;
    EXPECT_GT(strip->width, 0) << name;
    travel += strip->width + art::STRIP_GAP;
  }
  EXPECT_LE(travel, art::STRIP_TRAVEL - 320);
  const std::optional<IndexedPicture> title = art::read_image_block("another.aim");
  ASSERT_TRUE(title);
  EXPECT_LE(title->height, 98);
}

// The texture wraps: across its edges neighbouring texels differ no more
// than they do inside it, on average.
TEST_F(ArtFiles, TheTextureTilesWithoutASeam) {
  const std::optional<IndexedPicture> t = art::read_gif("lab256.gif", 256, 256);
  ASSERT_TRUE(t);
  auto difference = [&](int x0, int y0, int x1, int y1) {
    const uint8_t* a = &t->palette[3 * size_t(t->pixels[size_t(y0) * 256 + x0])];
    const uint8_t* b = &t->palette[3 * size_t(t->pixels[size_t(y1) * 256 + x1])];
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  for (const bool columns : {true, false}) {
    SCOPED_TRACE(columns ? "columns" : "rows");
    auto pair_difference = [&](int k) {  // between line k and line k + 1 (mod 256)
      double sum = 0;
      for (int i = 0; i < 256; ++i)
        sum += columns ? difference(k, i, (k + 1) % 256, i) : difference(i, k, i, (k + 1) % 256);
      return sum / 256;
    };
    double interior = 0;
    for (int k = 0; k < 255; ++k) interior += pair_difference(k);
    interior /= 255;
    EXPECT_LE(pair_difference(255), interior);
  }
}

// While a credit picture is pushed in, the one going out is shown in the
// incoming picture's palette: every pixel still on screen keeps its colour.
TEST_F(ArtFiles, TheOutgoingCreditPictureKeepsItsColoursInTheNextPalette) {
  for (size_t n = 0; n + 1 < std::size(art::CREDIT_PICTURES); ++n) {
    SCOPED_TRACE(art::CREDIT_PICTURES[n]);
    const std::optional<IndexedPicture> out = art::read_gif(art::CREDIT_PICTURES[n], 320, 200);
    const std::optional<IndexedPicture> in = art::read_gif(art::CREDIT_PICTURES[n + 1], 320, 200);
    ASSERT_TRUE(out && in);
    int worst = 0;  // in 6-bit DAC steps
    for (uint8_t i : out->pixels)
      for (int c = 0; c < 3; ++c)
        worst =
            std::max(worst, std::abs(int(in->palette[3 * i + c]) - int(out->palette[3 * i + c])));
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
