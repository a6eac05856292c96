#include "host/frame_yuv.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

inline uint32_t table_entry(int r, int g, int b) {
  const Yuv t = rgb_to_yuv(r, g, b);
  return uint32_t(t.y) * 0x0101u | uint32_t(t.u) << 16 | uint32_t(t.v) << 24;
}
uint32_t table_entry(pc::Rgb c) { return table_entry(c.r, c.g, c.b); }

// In separate passes of plain arithmetic, which the vectoriser takes.
void fill_table(const pc::Palette& p, std::array<uint32_t, 256>& table) {
  std::array<int32_t, 256> r, g, b;
  for (size_t i = 0; i < 256; ++i) r[i] = p[i].r, g[i] = p[i].g, b[i] = p[i].b;
  for (size_t i = 0; i < 256; ++i) table[i] = table_entry(r[i], g[i], b[i]);
}

// n pixels looked up in the table and split into doubled luma, blue and red
// difference (16 at a time where SSE2 is there).
void split(const uint8_t* in, const uint32_t* table, size_t n, uint8_t* luma, uint8_t* u,
           uint8_t* v) {
  size_t x = 0;
#if defined(__SSE2__)
  auto load = [&](size_t i) {
    return _mm_set_epi32(int(table[in[i + 3]]), int(table[in[i + 2]]), int(table[in[i + 1]]),
                         int(table[in[i]]));
  };
  // Sign-extended 16-bit halves pack without saturating.
  auto low_halves = [](__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  };
  auto high_halves = [](__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  };
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  for (; x + 16 <= n; x += 16) {
    const __m128i a = load(x), b = load(x + 4), c = load(x + 8), d = load(x + 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + 2 * x), low_halves(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + 2 * x + 16), low_halves(c, d));
    const __m128i uv0 = high_halves(a, b), uv1 = high_halves(c, d);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(u + x),
        _mm_packus_epi16(_mm_and_si128(uv0, low_bytes), _mm_and_si128(uv1, low_bytes)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x),
                     _mm_packus_epi16(_mm_srli_epi16(uv0, 8), _mm_srli_epi16(uv1, 8)));
  }
#endif
  for (uint8_t* l = luma + 2 * x; x < n; ++x, l += 2) {
    const uint32_t entry = table[in[x]];
    l[0] = l[1] = uint8_t(entry);
    u[x] = uint8_t(entry >> 16);
    v[x] = uint8_t(entry >> 24);
  }
}

}  // namespace

const uint32_t* YuvTable::follow(const pc::Palette& palette) {
  if (!filled_ || std::memcmp(&palette, &palette_, sizeof palette) != 0) {
    fill_table(palette, entries_);
    palette_ = palette;
    filled_ = true;
  }
  return entries_.data();
}

void YuvFrame::pieces(std::vector<iovec>& out) const {
  const size_t chroma = size_t(CANVAS_WIDTH / 2) * (CANVAS_HEIGHT / 2);
  uint8_t* base = const_cast<uint8_t*>(bytes.data());
  const size_t luma = bytes.size() - 2 * chroma;
  if (!doubled_rows) {
    out.push_back({base, bytes.size()});
    return;
  }
  for (size_t row = 0; row < luma; row += CANVAS_WIDTH)
    for (int twice = 0; twice < 2; ++twice) out.push_back({base + row, CANVAS_WIDTH});
  out.push_back({base + luma, 2 * chroma});
}

namespace {

// Any other shape (black on the canvas), and frames with a look.
void canvas_to_yuv420(const RgbImage& canvas, YuvFrame& out) {
  const int w = canvas.width, h = canvas.height, cw = w / 2, ch = h / 2;
  out.doubled_rows = false;
  out.bytes.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* y_plane = out.bytes.data();
  uint8_t* u_plane = y_plane + size_t(w) * h;
  uint8_t* v_plane = u_plane + size_t(cw) * ch;
  const uint8_t* rgb = canvas.rgb.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb + (size_t(y) * w + x) * 3;
      y_plane[size_t(y) * w + x] = rgb_to_yuv(p[0], p[1], p[2]).y;
    }
  // Chroma of the mean colour of each 2 x 2 block (sited at its centre).
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rgb + (size_t(2 * y + dy) * w + 2 * x + dx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      const Yuv c = rgb_to_yuv((sum[0] + 2) >> 2, (sum[1] + 2) >> 2, (sum[2] + 2) >> 2);
      u_plane[size_t(y) * cw + x] = c.u;
      v_plane[size_t(y) * cw + x] = c.v;
    }
}

// Text: 720 x 400 with the ninth dot of each cell left out.
void text_to_yuv420(const pc::Frame& frame, YuvFrame& out) {
  constexpr int W = CANVAS_WIDTH, H = CANVAS_HEIGHT;
  out.doubled_rows = false;
  out.bytes.resize(size_t(W) * H + 2 * size_t(W / 2) * (H / 2));
  uint8_t* luma = out.bytes.data();
  uint8_t* u_plane = luma + size_t(W) * H;
  uint8_t* v_plane = u_plane + size_t(W / 2) * (H / 2);
  std::array<std::array<uint8_t, W>, 2> rows;  // the pair's canvas indices
  for (int pair = 0; pair < H / 2; ++pair) {
    const pc::Palette* palette[2];
    for (int k = 0; k < 2; ++k) {
      const int y = 2 * pair + k;
      const uint8_t* in = frame.pixels.data() + size_t(y) * size_t(frame.width);
      for (int cell = 0, x = 0; x < W; cell += TEXT_CELL_WIDTH)
        for (int dot = 0; dot < TEXT_CELL_WIDTH - 1; ++dot) rows[k][size_t(x++)] = in[cell + dot];
      palette[k] = &frame.palette_of_row(y);
      const uint32_t* table = out.table.follow(*palette[k]);
      for (int x = 0; x < W; ++x) luma[size_t(y) * W + x] = uint8_t(table[rows[k][size_t(x)]]);
    }
    const bool one_palette = *palette[0] == *palette[1];
    const uint32_t* table = out.table.follow(*palette[1]);
    for (int x = 0; x < W / 2; ++x) {
      const uint8_t a = rows[0][size_t(2 * x)], b = rows[0][size_t(2 * x + 1)],
                    c = rows[1][size_t(2 * x)], d = rows[1][size_t(2 * x + 1)];
      uint32_t entry;
      if (one_palette && a == b && a == c && a == d) {
        entry = table[a];
      } else {
        // Chroma of the mean colour of the block (sited at its centre).
        const pc::Rgb p[4] = {(*palette[0])[a], (*palette[0])[b], (*palette[1])[c],
                              (*palette[1])[d]};
        const int r = p[0].r + p[1].r + p[2].r + p[3].r, g = p[0].g + p[1].g + p[2].g + p[3].g,
                  bl = p[0].b + p[1].b + p[2].b + p[3].b;
        entry = table_entry({uint8_t((r + 2) >> 2), uint8_t((g + 2) >> 2), uint8_t((bl + 2) >> 2)});
      }
      u_plane[size_t(pair) * (W / 2) + size_t(x)] = uint8_t(entry >> 16);
      v_plane[size_t(pair) * (W / 2) + size_t(x)] = uint8_t(entry >> 24);
    }
  }
}

}  // namespace

void frame_to_yuv420(const pc::Frame& frame, RgbImage& canvas, YuvFrame& out) {
  const bool doubled = frame.width * 2 == CANVAS_WIDTH && frame.height * 2 == CANVAS_HEIGHT;
  const bool text =
      frame.width == CANVAS_WIDTH / 8 * TEXT_CELL_WIDTH && frame.height == CANVAS_HEIGHT;
  if (text) return text_to_yuv420(frame, out);
  if (!doubled) {
    frame_to_canvas(frame, canvas);  // black
    canvas_to_yuv420(canvas, out);
    return;
  }
  const size_t w = size_t(frame.width), h = size_t(frame.height);
  out.doubled_rows = true;
  out.bytes.resize(2 * w * h + 2 * w * h);
  uint8_t* luma = out.bytes.data();
  uint8_t* u_plane = luma + 2 * w * h;
  uint8_t* v_plane = u_plane + w * h;
  const pc::Palette* table_of = nullptr;
  const uint32_t* table = nullptr;
  for (size_t y = 0; y < h; ++y) {
    if (const pc::Palette& p = frame.palette_of_row(int(y)); &p != table_of) {
      table_of = &p;
      table = out.table.follow(p);
    }
    const uint8_t* in = frame.pixels.data() + y * w;
    split(in, table, w, luma + 2 * w * y, u_plane + w * y, v_plane + w * y);
  }
}

void frame_to_yuv420_with_look(const pc::Frame& frame, const std::vector<uint32_t>& look,
                               RgbImage& canvas, YuvFrame& out) {
  frame_to_canvas(frame, canvas);
  uint8_t* p = canvas.rgb.data();
  for (size_t i = 0; i < look.size() && i * 3 < canvas.rgb.size(); ++i, p += 3)
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * ((look[i] >> (8 * (2 - c)) & 0xFF) + 1) >> 8);
  canvas_to_yuv420(canvas, out);
}

}  // namespace host
