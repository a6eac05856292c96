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
// Byte indices for shuffles and permutes.
template <size_t N = 128>
constexpr std::array<uint8_t, N> indices(auto of) {
  std::array<uint8_t, N> d{};
  for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(of(i));
  return d;
}
KV_YUV_AVX2 __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
KV_YUV_AVX2 void store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// One component of 16 palette entries from the three registers of their 48
// bytes: for each component, a shuffle of each register (0x80 where the
// byte is in another).
alignas(16) constexpr auto COMPONENTS = indices<144>([](size_t j) {
  const size_t byte = 3 * (j % 16) + j / 48, source = j / 16 % 3;
  return byte / 16 == source ? byte % 16 : 0x80;
});
KV_YUV_AVX2 __m256i component_words(const __m128i rgb[3], int c) {
  __m128i bytes = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k)
    bytes =
        _mm_or_si128(bytes, _mm_shuffle_epi8(rgb[k], load16(COMPONENTS.data() + 48 * c + 16 * k)));
  return _mm256_cvtepu8_epi16(bytes);
}
KV_YUV_AVX2 __m256i sum_words(__m256i r, __m256i g, __m256i b, int kr, int kg, int kb) {
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(int16_t(kr))),
                                           _mm256_mullo_epi16(g, _mm256_set1_epi16(int16_t(kg)))),
                          _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_set1_epi16(int16_t(kb))),
                                           _mm256_set1_epi16(128)));
}
KV_YUV_AVX2 __m128i word_bytes(__m256i words) {
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// The sums of 16 entries at a time in registers (the compiler's version
// went through arrays on the stack and was twice as slow or worse).
KV_YUV_AVX2 void fill_avx2(const pc::Palette& palette, YuvEntries& out) {
  const uint8_t* rgb = &palette[0].r;
  for (size_t at = 0; at < 256; at += 16, rgb += 48) {
    const __m128i bytes[3] = {load16(rgb), load16(rgb + 16), load16(rgb + 32)};
    const __m256i r = component_words(bytes, 0), g = component_words(bytes, 1),
                  b = component_words(bytes, 2);
    const __m128i y = word_bytes(_mm256_add_epi16(
        _mm256_srli_epi16(sum_words(r, g, b, 66, 129, 25), 8), _mm256_set1_epi16(16)));
    const __m128i u = word_bytes(_mm256_add_epi16(
        _mm256_srai_epi16(sum_words(r, g, b, -38, -74, 112), 8), _mm256_set1_epi16(128)));
    const __m128i v = word_bytes(_mm256_add_epi16(
        _mm256_srai_epi16(sum_words(r, g, b, 112, -94, -18), 8), _mm256_set1_epi16(128)));
    store16(out.luma.data() + at, y);
    store16(out.u.data() + at, u);
    store16(out.v.data() + at, v);
    // Luma twice, blue and red difference, entry by entry.
    const __m128i yy[2] = {_mm_unpacklo_epi8(y, y), _mm_unpackhi_epi8(y, y)},
                  uv[2] = {_mm_unpacklo_epi8(u, v), _mm_unpackhi_epi8(u, v)};
    uint8_t* packed = reinterpret_cast<uint8_t*>(out.packed.data() + at);
    for (int half = 0; half < 2; ++half) {
      store16(packed + 32 * half, _mm_unpacklo_epi16(yy[half], uv[half]));
      store16(packed + 32 * half + 16, _mm_unpackhi_epi16(yy[half], uv[half]));
    }
  }
}

// The packed lookups.
alignas(16) constexpr auto SPLIT_ENTRIES = indices<16>([](size_t i) {
  return i < 8 ? 4 * (i / 2) + i % 2 : i < 12 ? 4 * (i - 8) + 2 : 4 * (i - 12) + 3;
});
// Entries i to i + 3, each register of four shuffled into their doubled
// luma, blue and red differences.
KV_YUV_AVX2 __m128i four_entries(const uint8_t* in, const uint32_t* table, size_t i,
                                 __m128i split) {
  return _mm_shuffle_epi8(_mm_set_epi32(int(table[in[i + 3]]), int(table[in[i + 2]]),
                                        int(table[in[i + 1]]), int(table[in[i]])),
                          split);
}
KV_YUV_AVX2 void split_avx2(const uint8_t* in, const YuvEntries& entries, size_t n, uint8_t* luma,
                            uint8_t* u, uint8_t* v) {
  const uint32_t* table = entries.packed.data();
  const __m128i split = load16(SPLIT_ENTRIES.data());
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i a = four_entries(in, table, x, split), b = four_entries(in, table, x + 4, split);
    store16(luma + 2 * x, _mm_unpacklo_epi64(a, b));
    const __m128i uv = _mm_unpackhi_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x), _mm_unpackhi_epi64(uv, uv));
  }
  split_tail(in, table, x, n, luma, u, v);
}
#endif

#if defined(KV_YUV_AVX512)
// Byte indices for the permutes (of two sources: from 64 on, the second).
using Indices = std::array<uint8_t, 128>;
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
  auto step = [&](size_t x, __m512i index, auto store_luma, auto store) KV_YUV_AVX512 {
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i y = look_up(y_table, index, upper);
    store_luma(luma + 2 * x, _mm512_permutex2var_epi8(y, first_half, y), 0);
    store_luma(luma + 2 * x + 64, _mm512_permutex2var_epi8(y, second_half, y), 1);
    store(u + x, look_up(u_table, index, upper));
    store(v + x, look_up(v_table, index, upper));
  };
  size_t x = 0;
  for (; x + 64 <= n; x += 64)
    step(
        x, _mm512_loadu_si512(in + x),
        [](uint8_t* p, __m512i b, int) KV_YUV_AVX512 { _mm512_storeu_si512(p, b); },
        [](uint8_t* p, __m512i b) KV_YUV_AVX512 { _mm512_storeu_si512(p, b); });
  if (x == n) return;
  // The rest in one masked step (masked stores are slower than whole ones):
  // its pixels past n are neither read nor written.
  const size_t left = n - x;
  const __mmask64 some = (__mmask64(1) << left) - 1;
  const __mmask64 luma_halves[2] = {left >= 32 ? ~__mmask64(0) : (__mmask64(1) << 2 * left) - 1,
                                    left <= 32 ? 0 : (__mmask64(1) << 2 * (left - 32)) - 1};
  step(
      x, _mm512_maskz_loadu_epi8(some, in + x),
      [&](uint8_t* p, __m512i b, int half)
          KV_YUV_AVX512 { _mm512_mask_storeu_epi8(p, luma_halves[half], b); },
      [&](uint8_t* p, __m512i b) KV_YUV_AVX512 { _mm512_mask_storeu_epi8(p, some, b); });
}
#endif

std::vector<YuvWay> ways_of_this_host() {
  std::vector<YuvWay> ways = {{"plain", fill_plain, split_packed}};
#if defined(KV_YUV_AVX2)
  if (__builtin_cpu_supports("avx2")) ways.push_back({"avx2", fill_avx2, split_avx2});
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

// Pixels from..to - 1 of a row.
struct Span {
  size_t from, to;
  bool empty() const { return from >= to; }
};
// Of a row that differs from the row the planes hold, the pixels from its
// first differing word of 8 to its last.
Span changed_span(const uint8_t* row, const uint8_t* kept, size_t w) {
  auto word = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  size_t from = 0, to = w;
  while (from + 8 <= w && word(row + from) == word(kept + from)) from += 8;
  while (to >= from + 8 && word(row + to - 8) == word(kept + to - 8)) to -= 8;
  return {from, to};
}
// What of row y differs from the planes (all of it under another table,
// nothing when it is the same); the row is kept as the one they are about
// to hold.
Span changed_row(const pc::Frame& frame, int y, uint64_t generation, YuvFrame& out) {
  const size_t w = size_t(frame.width);
  const uint8_t* row = frame.pixels.data() + size_t(y) * w;
  uint8_t* kept = out.kept_pixels.data() + size_t(y) * w;
  uint64_t& kept_generation = out.kept_generations[size_t(y)];
  Span span{0, w};
  if (kept_generation == generation) {
    if (std::memcmp(kept, row, w) == 0) return {0, 0};
    span = changed_span(row, kept, w);
  }
  std::memcpy(kept, row, w);
  kept_generation = generation;
  return span;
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

// Cells first..end - 1 of a pair of text rows (720 dots) on the canvas:
// without the ninth dot of each cell, their luma and the chroma of their
// 2 x 2 blocks.
void text_pair_to_yuv420(const pc::Frame& frame, const YuvFrame& planes, int pair, Span cells,
                         uint8_t* luma, uint8_t* u, uint8_t* v) {
  constexpr int W = CANVAS_WIDTH, DOTS = TEXT_CELL_WIDTH - 1;
  std::array<std::array<uint8_t, W>, 2> rows;  // the pair's canvas indices
  const pc::Palette* palette[2];
  const YuvTable* table[2];
  const int from = int(cells.from) * DOTS, to = int(cells.to) * DOTS;
  for (int k = 0; k < 2; ++k) {
    const int y = 2 * pair + k;
    const uint8_t* in = frame.pixels.data() + size_t(y) * size_t(frame.width);
    for (int cell = int(cells.from), x = from; x < to; ++cell)
      for (int dot = 0; dot < DOTS; ++dot) rows[k][size_t(x++)] = in[cell * TEXT_CELL_WIDTH + dot];
    palette[k] = &frame.palette_of_row(y);
    table[k] = &table_of_row(frame, planes, y);
    for (int x = from; x < to; ++x)
      luma[size_t(k) * W + x] = table[k]->entries().luma[rows[k][size_t(x)]];
  }
  const bool one_palette = table[0]->generation() == table[1]->generation();
  for (int x = from / 2; x < to / 2; ++x) {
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

// Text: 720 x 400 with the ninth dot of each cell left out; of a pair of
// rows, the cells from the first that changed to the last.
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
    const Span first = changed_row(frame, y, table_of_row(frame, out, y).generation(), out),
               second =
                   changed_row(frame, y + 1, table_of_row(frame, out, y + 1).generation(), out);
    if (first.empty() && second.empty()) continue;
    const size_t from = first.empty()    ? second.from
                        : second.empty() ? first.from
                                         : std::min(first.from, second.from);
    const size_t to = std::max(first.to, second.to);
    const Span cells{from / TEXT_CELL_WIDTH, (to + TEXT_CELL_WIDTH - 1) / TEXT_CELL_WIDTH};
    text_pair_to_yuv420(frame, out, pair, cells, luma + size_t(y) * W,
                        u_plane + size_t(pair) * (W / 2), v_plane + size_t(pair) * (W / 2));
  }
}

// A graphics row is split again in steps of this many pixels.
constexpr size_t STEP = 16;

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
    const Span span = changed_row(frame, int(y), table.generation(), out);
    if (span.empty()) continue;
    const size_t from = span.from / STEP * STEP,
                 to = std::min(w, (span.to + STEP - 1) / STEP * STEP);
    split(frame.pixels.data() + y * w + from, table.entries(), to - from, luma + 2 * (w * y + from),
          u_plane + w * y + from, v_plane + w * y + from);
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
