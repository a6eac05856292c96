#include "host/frame_yuv.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_YUV_AVX2 __attribute__((target("avx2")))
#define KV_YUV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace host {

namespace {

static_assert(sizeof(pc::Palette) == 3 * 256, "a palette is its 768 bytes");

// In separate passes of 16-bit arithmetic, which the vectoriser takes: the
// luma sum stays below 65536 and the differences within a signed 16 bits,
// so each is the integer sum of rgb_to_yuv.
inline __attribute__((always_inline)) void fill_sums(const pc::Palette& p, YuvEntries& out) {
  std::array<uint16_t, 256> r, g, b;
  for (size_t i = 0; i < 256; ++i) r[i] = p[i].r, g[i] = p[i].g, b[i] = p[i].b;
  for (size_t i = 0; i < 256; ++i)
    out.luma[i] = uint8_t((uint16_t(66 * r[i] + 129 * g[i] + 25 * b[i] + 128) >> 8) + 16);
  for (size_t i = 0; i < 256; ++i)
    out.u[i] = uint8_t((int16_t(-38 * r[i] - 74 * g[i] + 112 * b[i] + 128) >> 8) + 128);
  for (size_t i = 0; i < 256; ++i)
    out.v[i] = uint8_t((int16_t(112 * r[i] - 94 * g[i] - 18 * b[i] + 128) >> 8) + 128);
  for (size_t i = 0; i < 256; ++i)
    out.packed[i] =
        uint32_t(out.luma[i]) * 0x0101u | uint32_t(out.u[i]) << 16 | uint32_t(out.v[i]) << 24;
}

void fill_plain(const pc::Palette& p, YuvEntries& out) { fill_sums(p, out); }

void split_tail(const uint8_t* in, const uint32_t* table, size_t from, size_t n, uint8_t* luma,
                uint8_t* u, uint8_t* v) {
  for (size_t x = from; x < n; ++x) {
    const uint32_t entry = table[in[x]];
    luma[2 * x] = luma[2 * x + 1] = uint8_t(entry);
    u[x] = uint8_t(entry >> 16);
    v[x] = uint8_t(entry >> 24);
  }
}

// One packed lookup a pixel, 16 pixels at a time where SSE2 is there.
void split_packed(const uint8_t* in, const YuvEntries& entries, size_t n, uint8_t* luma, uint8_t* u,
                  uint8_t* v) {
  const uint32_t* table = entries.packed.data();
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
  split_tail(in, table, x, n, luma, u, v);
}

#if defined(KV_YUV_AVX2)
// The same sums in wider registers (where gathers were slower than the
// packed lookups, so the split stays that one).
KV_YUV_AVX2 void fill_avx2(const pc::Palette& p, YuvEntries& out) { fill_sums(p, out); }
#endif

#if defined(KV_YUV_AVX512)
// Byte indices for the permutes (of two sources: from 64 on, the second).
using Indices = std::array<uint8_t, 128>;
constexpr Indices indices(auto of) {
  Indices d{};
  for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(of(i));
  return d;
}
// Each byte of a register twice, its first half into one and its second
// into another.
alignas(64) constexpr Indices DOUBLING = indices([](size_t i) { return i / 2; });
// One component of 64 palette entries from their 192 bytes.
alignas(64) constexpr Indices REDS = indices([](size_t i) { return 3 * i; }),
                              GREENS = indices([](size_t i) { return 3 * i + 1; }),
                              BLUES = indices([](size_t i) { return 3 * i + 2; });
// Bytes as 16-bit words (the first half, the second), the high bytes from a
// zero register; and back.
alignas(64) constexpr Indices WIDENING = indices([](size_t i) {
  return i % 2 ? 64 : i % 64 / 2 + i / 64 * 32;
});
alignas(64) constexpr Indices NARROWING = indices([](size_t i) { return 2 * i; });

KV_YUV_AVX512 __m512i component(const uint8_t* rgb, const Indices& which) {
  const __m512i index = _mm512_load_si512(which.data());
  const __m512i first_two =
      _mm512_permutex2var_epi8(_mm512_loadu_si512(rgb), index, _mm512_loadu_si512(rgb + 64));
  // Indices from 128 on, in the third register.
  return _mm512_mask_permutexvar_epi8(first_two, _mm512_movepi8_mask(index), index,
                                      _mm512_loadu_si512(rgb + 128));
}
KV_YUV_AVX512 __m512i weighted(__m512i r, __m512i g, __m512i b, int kr, int kg, int kb) {
  return _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(r, _mm512_set1_epi16(int16_t(kr))),
                                           _mm512_mullo_epi16(g, _mm512_set1_epi16(int16_t(kg)))),
                          _mm512_add_epi16(_mm512_mullo_epi16(b, _mm512_set1_epi16(int16_t(kb))),
                                           _mm512_set1_epi16(128)));
}
KV_YUV_AVX512 __m512i widened(__m512i bytes, int half) {
  return _mm512_permutex2var_epi8(bytes, _mm512_load_si512(WIDENING.data() + 64 * half),
                                  _mm512_setzero_si512());
}
KV_YUV_AVX512 __m512i narrowed(__m512i low, __m512i high) {
  return _mm512_permutex2var_epi8(low, _mm512_load_si512(NARROWING.data()), high);
}

// 32 entries in 16-bit lanes: their luma, differences and packed words.
KV_YUV_AVX512 void fill_32(__m512i r, __m512i g, __m512i b, __m512i& y, __m512i& u, __m512i& v,
                           uint32_t* packed) {
  y = _mm512_add_epi16(_mm512_srli_epi16(weighted(r, g, b, 66, 129, 25), 8), _mm512_set1_epi16(16));
  u = _mm512_add_epi16(_mm512_srai_epi16(weighted(r, g, b, -38, -74, 112), 8),
                       _mm512_set1_epi16(128));
  v = _mm512_add_epi16(_mm512_srai_epi16(weighted(r, g, b, 112, -94, -18), 8),
                       _mm512_set1_epi16(128));
  const __m512i low = _mm512_or_si512(y, _mm512_slli_epi16(y, 8)),
                high = _mm512_or_si512(u, _mm512_slli_epi16(v, 8));
  // Word i of each, side by side: 0 and 32, 1 and 33, ...
  alignas(64) static constexpr std::array<uint16_t, 64> PAIRS = [] {
    std::array<uint16_t, 64> p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(i / 2 + (i % 2) * 32);
    return p;
  }();
  _mm512_storeu_si512(packed,
                      _mm512_permutex2var_epi16(low, _mm512_load_si512(PAIRS.data()), high));
  _mm512_storeu_si512(packed + 16,
                      _mm512_permutex2var_epi16(low, _mm512_load_si512(PAIRS.data() + 32), high));
}

KV_YUV_AVX512 void fill_avx512(const pc::Palette& palette, YuvEntries& out) {
  const uint8_t* rgb = &palette[0].r;
  for (size_t at = 0; at < 256; at += 64, rgb += 192) {
    const __m512i r = component(rgb, REDS), g = component(rgb, GREENS), b = component(rgb, BLUES);
    __m512i y[2], u[2], v[2];
    for (int half = 0; half < 2; ++half)
      fill_32(widened(r, half), widened(g, half), widened(b, half), y[half], u[half], v[half],
              out.packed.data() + at + 32 * half);
    _mm512_store_si512(out.luma.data() + at, narrowed(y[0], y[1]));
    _mm512_store_si512(out.u.data() + at, narrowed(u[0], u[1]));
    _mm512_store_si512(out.v.data() + at, narrowed(v[0], v[1]));
  }
}

// A byte table of 256 entries in four registers, looked up 64 indices at a
// time: two lookups of 128 entries, the index's top bit choosing.
struct ByteTable {
  __m512i quarter[4];
};
KV_YUV_AVX512 ByteTable load_table(const std::array<uint8_t, 256>& t) {
  return {{_mm512_load_si512(t.data()), _mm512_load_si512(t.data() + 64),
           _mm512_load_si512(t.data() + 128), _mm512_load_si512(t.data() + 192)}};
}
KV_YUV_AVX512 __m512i look_up(const ByteTable& t, __m512i index, __mmask64 upper) {
  const __m512i low = _mm512_permutex2var_epi8(t.quarter[0], index, t.quarter[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.quarter[2], index, t.quarter[3]);
  return _mm512_mask_blend_epi8(upper, low, high);
}

KV_YUV_AVX512 void split_avx512(const uint8_t* in, const YuvEntries& entries, size_t n,
                                uint8_t* luma, uint8_t* u, uint8_t* v) {
  const ByteTable y_table = load_table(entries.luma), u_table = load_table(entries.u),
                  v_table = load_table(entries.v);
  const __m512i first_half = _mm512_load_si512(DOUBLING.data()),
                second_half = _mm512_load_si512(DOUBLING.data() + 64);
  // The last step's pixels past n are neither read nor written.
  for (size_t x = 0; x < n; x += 64) {
    const size_t left = n - x;
    const __mmask64 some = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    const __mmask64 some_luma = left >= 32 ? ~__mmask64(0) : (__mmask64(1) << 2 * left) - 1;
    const __mmask64 rest_luma = left >= 64   ? ~__mmask64(0)
                                : left <= 32 ? 0
                                             : (__mmask64(1) << 2 * (left - 32)) - 1;
    const __m512i index = _mm512_maskz_loadu_epi8(some, in + x);
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i y = look_up(y_table, index, upper);
    _mm512_mask_storeu_epi8(luma + 2 * x, some_luma, _mm512_permutex2var_epi8(y, first_half, y));
    _mm512_mask_storeu_epi8(luma + 2 * x + 64, rest_luma,
                            _mm512_permutex2var_epi8(y, second_half, y));
    _mm512_mask_storeu_epi8(u + x, some, look_up(u_table, index, upper));
    _mm512_mask_storeu_epi8(v + x, some, look_up(v_table, index, upper));
  }
}
#endif

std::vector<YuvWay> ways_of_this_host() {
  std::vector<YuvWay> ways = {{"plain", fill_plain, split_packed}};
#if defined(KV_YUV_AVX2)
  if (__builtin_cpu_supports("avx2")) ways.push_back({"avx2", fill_avx2, split_packed});
#endif
#if defined(KV_YUV_AVX512)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    ways.push_back({"avx512vbmi", fill_avx512, split_avx512});
#endif
  return ways;
}

}  // namespace

std::span<const YuvWay> yuv_ways() {
  static const std::vector<YuvWay> ways = ways_of_this_host();
  return ways;
}

void YuvTable::follow(const pc::Palette& palette, const YuvWay& way, uint64_t& last_generation) {
  if (generation_ != 0 && std::memcmp(&palette, &palette_, sizeof palette) == 0) return;
  way.fill(palette, entries_);
  palette_ = palette;
  generation_ = ++last_generation;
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

// The tables of every palette the frame's rows show.
void follow_palettes(const pc::Frame& frame, YuvFrame& out) {
  const size_t count = frame.row_palette.empty() ? 1 : frame.palettes.size();
  if (out.tables.size() < count) out.tables.resize(count);
  if (frame.row_palette.empty()) out.tables[0].follow(frame.palette, *out.way, out.last_generation);
  for (size_t i = 0; i < frame.palettes.size() && !frame.row_palette.empty(); ++i)
    out.tables[i].follow(frame.palettes[i], *out.way, out.last_generation);
}
const YuvTable& table_of_row(const pc::Frame& frame, const YuvFrame& out, int y) {
  return out.tables[frame.row_palette.empty() ? 0 : frame.row_palette[size_t(y)]];
}

// The planes keep rows of this frame's shape, or none.
void keep_shape(const pc::Frame& frame, YuvFrame& out) {
  if (out.kept_width == frame.width && out.kept_height == frame.height) return;
  out.kept_width = frame.width;
  out.kept_height = frame.height;
  out.kept_pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
  out.kept_generations.assign(size_t(frame.height), 0);
}
void forget_rows(YuvFrame& out) { out.kept_width = out.kept_height = 0; }

// Whether the planes hold row y as it is; if not, it is kept as the row
// they are about to hold.
bool row_unchanged(const pc::Frame& frame, int y, uint64_t generation, YuvFrame& out) {
  const size_t w = size_t(frame.width);
  const uint8_t* row = frame.pixels.data() + size_t(y) * w;
  uint8_t* kept = out.kept_pixels.data() + size_t(y) * w;
  uint64_t& kept_generation = out.kept_generations[size_t(y)];
  if (kept_generation == generation && std::memcmp(kept, row, w) == 0) return true;
  std::memcpy(kept, row, w);
  kept_generation = generation;
  return false;
}

// Any other shape (black on the canvas), and frames with a look.
void canvas_to_yuv420(const RgbImage& canvas, YuvFrame& out) {
  const int w = canvas.width, h = canvas.height, cw = w / 2, ch = h / 2;
  forget_rows(out);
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

// A pair of text rows (720 dots) on the canvas: without the ninth dot of
// each cell, their luma and the chroma of their 2 x 2 blocks.
void text_pair_to_yuv420(const pc::Frame& frame, const YuvFrame& planes, int pair, uint8_t* luma,
                         uint8_t* u, uint8_t* v) {
  constexpr int W = CANVAS_WIDTH;
  std::array<std::array<uint8_t, W>, 2> rows;  // the pair's canvas indices
  const pc::Palette* palette[2];
  const YuvTable* table[2];
  for (int k = 0; k < 2; ++k) {
    const int y = 2 * pair + k;
    const uint8_t* in = frame.pixels.data() + size_t(y) * size_t(frame.width);
    for (int cell = 0, x = 0; x < W; cell += TEXT_CELL_WIDTH)
      for (int dot = 0; dot < TEXT_CELL_WIDTH - 1; ++dot) rows[k][size_t(x++)] = in[cell + dot];
    palette[k] = &frame.palette_of_row(y);
    table[k] = &table_of_row(frame, planes, y);
    for (int x = 0; x < W; ++x)
      luma[size_t(k) * W + x] = table[k]->entries().luma[rows[k][size_t(x)]];
  }
  const bool one_palette = table[0]->generation() == table[1]->generation();
  for (int x = 0; x < W / 2; ++x) {
    const uint8_t a = rows[0][size_t(2 * x)], b = rows[0][size_t(2 * x + 1)],
                  c = rows[1][size_t(2 * x)], d = rows[1][size_t(2 * x + 1)];
    if (one_palette && a == b && a == c && a == d) {
      u[x] = table[1]->entries().u[a];
      v[x] = table[1]->entries().v[a];
      continue;
    }
    // Chroma of the mean colour of the block (sited at its centre).
    const pc::Rgb p[4] = {(*palette[0])[a], (*palette[0])[b], (*palette[1])[c], (*palette[1])[d]};
    const int r = p[0].r + p[1].r + p[2].r + p[3].r, g = p[0].g + p[1].g + p[2].g + p[3].g,
              bl = p[0].b + p[1].b + p[2].b + p[3].b;
    const Yuv mean = rgb_to_yuv((r + 2) >> 2, (g + 2) >> 2, (bl + 2) >> 2);
    u[x] = mean.u;
    v[x] = mean.v;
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
  follow_palettes(frame, out);
  keep_shape(frame, out);
  for (int pair = 0; pair < H / 2; ++pair) {
    const int y = 2 * pair;
    const bool first_same = row_unchanged(frame, y, table_of_row(frame, out, y).generation(), out);
    const bool second_same =
        row_unchanged(frame, y + 1, table_of_row(frame, out, y + 1).generation(), out);
    if (first_same && second_same) continue;
    text_pair_to_yuv420(frame, out, pair, luma + size_t(y) * W, u_plane + size_t(pair) * (W / 2),
                        v_plane + size_t(pair) * (W / 2));
  }
}

// Of a changed row, the pixels from its first difference with the row the
// planes hold to its last, widened to steps of this many pixels.
constexpr size_t STEP = 16;
struct Span {
  size_t from, to;
};
Span changed_span(const uint8_t* row, const uint8_t* kept, size_t w) {
  auto word = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  size_t from = 0, to = w;
  while (from + 8 <= w && word(row + from) == word(kept + from)) from += 8;
  while (to >= from + 8 && word(row + to - 8) == word(kept + to - 8)) to -= 8;
  return {from / STEP * STEP, std::min(w, (to + STEP - 1) / STEP * STEP)};
}

// 320 x 200, each pixel a 2 x 2 block: the rows split straight from the
// table, each luma row stored once.
void graphics_to_yuv420(const pc::Frame& frame, YuvFrame& out) {
  constexpr size_t w = CANVAS_WIDTH / 2, h = CANVAS_HEIGHT / 2;
  out.doubled_rows = true;
  out.bytes.resize(2 * w * h + 2 * w * h);
  uint8_t* luma = out.bytes.data();
  uint8_t* u_plane = luma + 2 * w * h;
  uint8_t* v_plane = u_plane + w * h;
  follow_palettes(frame, out);
  keep_shape(frame, out);
  const auto split = out.way->split;
  for (size_t y = 0; y < h; ++y) {
    const YuvTable& table = table_of_row(frame, out, int(y));
    const uint8_t* row = frame.pixels.data() + y * w;
    uint8_t* kept = out.kept_pixels.data() + y * w;
    Span span{0, w};
    if (out.kept_generations[y] == table.generation()) {
      if (std::memcmp(row, kept, w) == 0) continue;
      span = changed_span(row, kept, w);
    }
    out.kept_generations[y] = table.generation();
    static_assert(w % 64 == 0);
    // In blocks: a copy of the row at once is made with rep movs, slow to start.
    for (size_t x = 0; x < w; x += 64) std::memcpy(kept + x, row + x, 64);
    const size_t x = span.from;
    split(row + x, table.entries(), span.to - x, luma + 2 * (w * y + x), u_plane + w * y + x,
          v_plane + w * y + x);
  }
}

}  // namespace

void frame_to_yuv420(const pc::Frame& frame, RgbImage& canvas, YuvFrame& out) {
  const bool doubled = frame.width * 2 == CANVAS_WIDTH && frame.height * 2 == CANVAS_HEIGHT;
  const bool text =
      frame.width == CANVAS_WIDTH / 8 * TEXT_CELL_WIDTH && frame.height == CANVAS_HEIGHT;
  if (text) return text_to_yuv420(frame, out);
  if (doubled) return graphics_to_yuv420(frame, out);
  frame_to_canvas(frame, canvas);  // black
  canvas_to_yuv420(canvas, out);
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
