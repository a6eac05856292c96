// Scaling into the 4:3 frame: where the picture lands and that every line
// and column of the frame gets the same share of the target.
#include <gtest/gtest.h>

#include <numeric>

#include "host/crt_scaler.h"
#include "host/frame_image.h"

namespace host {
namespace {

TEST(CrtRect, LargestCentredFourByThree) {
  struct Case {
    int w, h;
    Rect r;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},        // exact
      {1920, 1080, {240, 0, 1440, 1080}},  // pillarbox
      {800, 800, {0, 100, 800, 600}},      // letterbox
      {1001, 750, {0, 0, 1000, 750}},      // odd spare column goes right
      {3, 3, {0, 0, 3, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(crt_rect(c.w, c.h), c.r) << c.w << "x" << c.h;
}

// Sum of the weight each source line has in the output: with one line white
// and the rest black, the total brightness of a column through it.
std::vector<int> line_shares(int src, int dst) {
  std::vector<int> share(size_t(src), 0);
  for (const CrtScaler::Tap& t : CrtScaler::taps(src, dst)) {
    share[t.first] += 256 - t.weight;
    share[t.second] += t.weight;
  }
  return share;
}

TEST(CrtScaler, EveryLineGetsAnEvenShare) {
  struct Case {
    int src, dst;
  } cases[] = {{200, 720}, {200, 1080}, {320, 1440}, {400, 720}, {720, 960}, {200, 450}};
  for (const Case& c : cases) {
    const std::vector<int> share = line_shares(c.src, c.dst);
    const double ideal = 256.0 * c.dst / c.src;
    // Nearest neighbour at 3.6x gives 3 or 4 rows (768 or 1024): far outside.
    for (int i = 1; i + 1 < c.src; ++i)
      EXPECT_NEAR(share[size_t(i)], ideal, 256 * 0.25) << c.src << "->" << c.dst << " line " << i;
    EXPECT_NEAR(std::accumulate(share.begin(), share.end(), 0), 256.0 * c.dst, 256)
        << c.src << "->" << c.dst;
  }
}

TEST(CrtScaler, WholeFactorsAreNearestNeighbourExactly) {
  for (const CrtScaler::Tap& t : CrtScaler::taps(200, 600)) EXPECT_EQ(t.weight, 0);
  const auto taps = CrtScaler::taps(320, 960);
  for (size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(taps[i].first, i / 3);
}

// Filtering only blends neighbours: a 4 x 4 checker of large squares keeps
// its colours exactly inside the squares, and the bars stay untouched.
TEST(CrtScaler, DrawsInsideTheContentOnlyWithTrueColours) {
  constexpr int W = 320, H = 200, DW = 1000, DH = 700;
  std::vector<uint8_t> src(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) src[size_t(y) * W + x] = uint8_t((x / 80 + y / 50) % 2 ? 1 : 2);
  uint32_t palette[256] = {};
  palette[1] = 0x00FF8000;
  palette[2] = 0x000040C0;
  constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
  std::vector<uint32_t> dst(size_t(DW) * DH, UNTOUCHED);
  CrtScaler scaler;
  scaler.configure(W, H, DW, DH);
  const Rect r = scaler.content();
  EXPECT_EQ(r, crt_rect(DW, DH));
  scaler.scale(src.data(), palette, dst.data(), DW);
  for (int y = 0; y < DH; ++y)
    for (int x = 0; x < DW; ++x) {
      const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      if (!inside) {
        ASSERT_EQ(dst[size_t(y) * DW + x], UNTOUCHED) << x << "," << y;
      }
    }
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const int x = r.x + (2 * sx + 1) * r.w / 8, y = r.y + (2 * sy + 1) * r.h / 8;
      EXPECT_EQ(dst[size_t(y) * DW + x], palette[(sx + sy) % 2 ? 1 : 2]) << sx << "," << sy;
    }
}

// The scaler's definition, a pixel at a time: the columns of each source row
// filtered by their taps, then the rows by theirs, each channel as
// (a * (256 - w) + b * w) >> 8.
uint32_t filtered(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
    out |= ((ca * uint32_t(256 - w) + cb * uint32_t(w)) >> 8) << shift;
  }
  return out;
}

// A colour through a look multiplier, channel by channel: c * (m + 1) / 256.
uint32_t multiplied(uint32_t c, uint32_t m) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (((c >> shift & 0xFF) * ((m >> shift & 0xFF) + 1)) >> 8) << shift;
  return out;
}

// Every window size takes the same definition, whichever code draws it: the
// whole factors of the usual window sizes (on rows that start on 16 bytes
// and, with a pitch of 641, on rows that do not), any other whole factor,
// and columns that mix two source pixels; in every scaling mode, and with
// the CRT look each pixel of that picture times its multiplier.
TEST(CrtScaler, EverySizeGivesTheFilteredPictureExactly) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
  } cases[] = {{320, 200, 640, 480},   {320, 200, 960, 720},   {320, 200, 1280, 960},
               {320, 200, 1600, 1200}, {320, 200, 1920, 1080}, {720, 400, 960, 720},
               {320, 200, 1001, 700},  {320, 200, 330, 240},   {320, 200, 641, 480},
               {720, 400, 640, 480}};
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i)
    palette[i] = i * 0x9E3779B9u;  // every channel busy, the top one too
  for (const Case& c : cases)
    for (const ScaleMode mode : {ScaleMode::SHARP, ScaleMode::INTEGER, ScaleMode::SMOOTH})
      for (const bool crt : {false, true}) {
        const std::string what = std::to_string(c.src_w) + "x" + std::to_string(c.src_h) +
                                 " into " + std::to_string(c.dst_w) + "x" +
                                 std::to_string(c.dst_h) + " mode " + std::to_string(int(mode)) +
                                 (crt ? " crt" : "");
        std::vector<uint8_t> src(size_t(c.src_w) * c.src_h);
        uint32_t seed = 12345;
        for (uint8_t& p : src) p = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        CrtScaler scaler;
        scaler.configure(c.src_w, c.src_h, c.dst_w, c.dst_h, {mode, crt});
        const Rect r = scaler.content();
        EXPECT_EQ(r, picture_rect(mode, c.src_w, c.src_h, c.dst_w, c.dst_h)) << what;
        std::vector<uint32_t> dst(size_t(c.dst_w) * c.dst_h);
        scaler.scale(src.data(), palette, dst.data(), size_t(c.dst_w));
        const auto cols = CrtScaler::taps(c.src_w, r.w, mode),
                   rows = CrtScaler::taps(c.src_h, r.h, mode);
        const std::vector<uint32_t> look =
            crt ? CrtScaler::crt_look(r.w, r.h, c.src_h) : std::vector<uint32_t>{};
        auto column = [&](int sy, int x) {
          const uint8_t* line = src.data() + size_t(sy) * c.src_w;
          return filtered(palette[line[cols[x].first]], palette[line[cols[x].second]],
                          cols[x].weight);
        };
        int wrong = 0;
        for (int y = 0; y < r.h; ++y)
          for (int x = 0; x < r.w; ++x) {
            uint32_t want =
                filtered(column(rows[y].first, x), column(rows[y].second, x), rows[y].weight);
            if (crt) want = multiplied(want, look[size_t(y) * r.w + x]);
            const uint32_t got = dst[size_t(r.y + y) * c.dst_w + size_t(r.x + x)];
            if (got != want && wrong++ < 3)
              ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got
                            << " instead of " << want;
          }
        EXPECT_EQ(wrong, 0) << what;
      }
}

// Integer scaling: the largest whole factor of each axis within the 4:3
// rectangle, centred in it; an axis the frame does not fit is shrunk.
TEST(CrtScaler, IntegerScalingKeepsWholeFactorsCentred) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
    Rect r;
  } cases[] = {
      {320, 200, 640, 480, {0, 40, 640, 400}},        // 2 x 2
      {320, 200, 960, 720, {0, 60, 960, 600}},        // 3 x 3
      {320, 200, 1920, 1080, {320, 40, 1280, 1000}},  // 4 x 5 in 1440 x 1080
      {720, 400, 1280, 960, {280, 80, 720, 800}},     // 1 x 2
      {720, 400, 640, 480, {0, 40, 640, 400}},        // too narrow: shrunk to 640
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(ScaleMode::INTEGER, c.src_w, c.src_h, c.dst_w, c.dst_h), c.r)
        << c.dst_w << "x" << c.dst_h;
    for (const CrtScaler::Tap& t : CrtScaler::taps(c.src_h, c.r.h, ScaleMode::INTEGER))
      EXPECT_EQ(t.weight, 0);
  }
  const auto taps = CrtScaler::taps(200, 1000, ScaleMode::INTEGER);
  for (size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(taps[i].first, i / 5);
  // Smooth and sharp fill the 4:3 rectangle.
  EXPECT_EQ(picture_rect(ScaleMode::SMOOTH, 320, 200, 1920, 1080), crt_rect(1920, 1080));
  EXPECT_EQ(picture_rect(ScaleMode::SHARP, 320, 200, 1920, 1080), crt_rect(1920, 1080));
}

// Smooth scaling filters from the frame's own pixels: at 3.6 rows a line,
// rows between two lines mix them, where sharp keeps whole rows of each.
TEST(CrtScaler, SmoothMixesWhereSharpKeepsWholeRows) {
  auto unmixed = [](ScaleMode mode) {
    int n = 0;
    for (const CrtScaler::Tap& t : CrtScaler::taps(200, 720, mode)) n += t.weight == 0;
    return n;
  };
  EXPECT_GT(unmixed(ScaleMode::SHARP), 300);
  EXPECT_LT(unmixed(ScaleMode::SMOOTH), 100);
}

// The CRT look: at three rows a line, the third of each is the dark band;
// each column favours one channel in turn; lines of less than two rows
// show no scan lines.
TEST(CrtScaler, CrtLookDarkensTheLastThirdOfEachLine) {
  const std::vector<uint32_t> look = CrtScaler::crt_look(960, 600, 200);
  auto at = [&](int x, int y) { return look[size_t(y) * 960 + x]; };
  for (int y = 0; y < 600; y += 37) {
    const int line_row = y % 3;
    EXPECT_EQ(at(0, y) & 0xFF, line_row == 2 ? 0x73u : 0xFFu) << "row " << y;
    if (line_row == 1) {
      EXPECT_EQ(at(5, y), at(5, y - 1)) << "rows of a line outside its dark band differ: " << y;
    }
  }
  for (int x = 0; x < 6; ++x) {
    const uint32_t m = at(x, 0);
    EXPECT_EQ(m >> 24, 0xFFu) << "the fourth byte is left as it is";
    for (int lane = 0; lane < 3; ++lane)
      EXPECT_EQ(m >> (8 * lane) & 0xFF, lane == x % 3 ? 0xFFu : 0xCDu)
          << "column " << x << " lane " << lane;
  }
  const std::vector<uint32_t> fine = CrtScaler::crt_look(640, 480, 400);
  for (int y = 1; y < 480; ++y) ASSERT_EQ(fine[size_t(y) * 640], fine[0]) << "row " << y;
}

TEST(FrameImage, CanvasDoublesGraphicsAndDropsTheNinthTextDot) {
  std::vector<uint8_t> pixels(320 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  pc::Frame f;
  f.width = 320;
  f.height = 200;
  f.pixels = pixels;
  for (int i = 0; i < 256; ++i)
    f.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  RgbImage canvas;
  frame_to_canvas(f, canvas);
  ASSERT_EQ(canvas.width, 640);
  ASSERT_EQ(canvas.height, 400);
  for (int y = 0; y < 400; y += 37)
    for (int x = 0; x < 640; x += 13) {
      const pc::Rgb want = f.colour_at(x / 2, y / 2);
      const uint8_t* p = &canvas.rgb[(size_t(y) * 640 + x) * 3];
      ASSERT_EQ((pc::Rgb{p[0], p[1], p[2]}), want) << x << "," << y;
    }

  // Text: dot 8 of each cell is colour 1, the others colour 0.
  std::vector<uint8_t> text(720 * 400, 0);
  for (int y = 0; y < 400; ++y)
    for (int cell = 0; cell < 80; ++cell) text[size_t(y) * 720 + cell * 9 + 8] = 1;
  f.width = 720;
  f.height = 400;
  f.pixels = text;
  frame_to_canvas(f, canvas);
  for (size_t i = 0; i < canvas.rgb.size(); i += 3)
    ASSERT_EQ((pc::Rgb{canvas.rgb[i], canvas.rgb[i + 1], canvas.rgb[i + 2]}), f.palette[0])
        << i / 3;
}

TEST(FrameImage, PixelAspectOfTheCrt) {
  EXPECT_EQ(crt_pixel_aspect(320, 200).x, 5);
  EXPECT_EQ(crt_pixel_aspect(320, 200).y, 6);
  EXPECT_EQ(crt_pixel_aspect(720, 400).x, 20);
  EXPECT_EQ(crt_pixel_aspect(720, 400).y, 27);
  EXPECT_EQ(crt_pixel_aspect(640, 480).x, crt_pixel_aspect(640, 480).y);
}

}  // namespace
}  // namespace host
