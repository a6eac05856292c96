#include "host/crt_scaler.h"

#include <algorithm>
#include <cstring>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Channel by channel: a * (256 - w) + b * w, over 8-bit channels.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t even = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
  const uint32_t odd = (((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w) & 0xFF00FF00;
  return even | odd;
}

// Four colours each repeated F times, stored from out. The rows go to a
// window's framebuffer, which the display server reads next: streaming
// stores (for a row that starts on 16 bytes) keep each line from being
// fetched back from the server's cache only to be overwritten.
#if defined(__SSE2__)
template <int F, bool STREAM>
inline void store_widened(__m128i c, uint32_t* out) {
  auto put = [&](int i, __m128i v) {
    if constexpr (STREAM) _mm_stream_si128(reinterpret_cast<__m128i*>(out) + i, v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v);
  };
  if constexpr (F == 2) {
    put(0, _mm_unpacklo_epi32(c, c));
    put(1, _mm_unpackhi_epi32(c, c));
  } else if constexpr (F == 3) {
    put(0, _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 0, 0)));
    put(1, _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 2, 1, 1)));
    put(2, _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 3, 3, 2)));
  } else {
    static_assert(F == 4);
    put(0, _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 0, 0, 0)));
    put(1, _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 1, 1)));
    put(2, _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 2, 2, 2)));
    put(3, _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 3, 3, 3)));
  }
}

inline __m128i load4(const uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// mix() of four colours at once.
inline __m128i mix4(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i zero = _mm_setzero_si128();
  // 255 * 256 fits 16 bits unsigned, and the shift is logical.
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
                                    8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
                                    8);
  return _mm_packus_epi16(lo, hi);
}
#endif

// Output rows for a whole factor of columns, straight from the colours of
// the source rows (colours_of(y), each made when first needed): each
// colour repeated f times, a mixed row costing one mix per source pixel.
// F is f for the usual window sizes (multiples of 320 x 240), which get
// vector code of their own; 0 for any other. after_row(y, row) follows
// each row while it is in the cache; rows are streamed past the cache
// only without one.
template <int F, typename ColoursOf, typename AfterRow>
void draw_rows(const std::vector<CrtScaler::Tap>& rows, ColoursOf colours_of, AfterRow* after_row,
               int src_w, int f, uint32_t* first_row, size_t pitch_pixels) {
  const int repeat = F ? F : f;
  for (size_t y = 0; y < rows.size(); ++y) {
    const CrtScaler::Tap t = rows[y];
    uint32_t* out = first_row + y * pitch_pixels;
    const uint32_t* a = colours_of(t.first);
    const uint32_t* b = colours_of(t.second);
    int x = 0;
#if defined(__SSE2__)
    if constexpr (F != 0) {
      const __m128i wa = _mm_set1_epi16(short(256 - t.weight)),
                    wb = _mm_set1_epi16(short(t.weight));
      auto row = [&]<bool STREAM>() {
        if (t.weight)
          for (; x + 4 <= src_w; x += 4, out += 4 * F)
            store_widened<F, STREAM>(mix4(load4(a + x), load4(b + x), wa, wb), out);
        else
          for (; x + 4 <= src_w; x += 4, out += 4 * F) store_widened<F, STREAM>(load4(a + x), out);
      };
      if (!after_row && reinterpret_cast<uintptr_t>(out) % 16 == 0) row.template operator()<true>();
      else row.template operator()<false>();
    }
#endif
    for (; x < src_w; ++x, out += repeat) {
      const uint32_t c = t.weight ? mix(a[x], b[x], t.weight) : a[x];
      for (int k = 0; k < repeat; ++k) out[k] = c;
    }
    if (after_row) (*after_row)(y, first_row + y * pitch_pixels);
  }
}

// The CRT look: a line's last third is its dark band, dimmed to 45 %;
// the mask dims the two channels a column does not favour to 80 %.
constexpr uint32_t SCANLINE_DIM = 141;  // of 256, taken off in the dark band
constexpr uint32_t MASK_DIM = 51;       // of 256

// 0..256: how bright output row y of h stays, by the share of its span
// that lies in the dark bands of the src_h lines it shows.
uint32_t scanline_gain(int y, int h, int src_h) {
  if (h < 2 * src_h) return 256;  // lines of less than two rows show none
  // In thirds of a row of h: a line is 3h long, its dark band the last h.
  const int64_t line = 3 * int64_t(h), from = 3 * int64_t(y) * src_h,
                to = from + 3 * int64_t(src_h);
  int64_t dark = 0;
  for (int64_t k = from / line; k * line < to; ++k) {
    const int64_t band = k * line + 2 * int64_t(h);
    dark += std::max<int64_t>(0, std::min(to, band + h) - std::max(from, band));
  }
  return uint32_t(256 - int64_t(SCANLINE_DIM) * dark / (to - from));
}

// One row of the look at a gain: each channel 255 for unchanged.
void look_row(int w, uint32_t gain, uint32_t* out) {
  for (int x = 0; x < w; ++x) {
    uint32_t m = 0xFF000000u;
    for (int lane = 0; lane < 3; ++lane) {
      const uint32_t g = gain * (lane == x % 3 ? 256 : 256 - MASK_DIM) / 256;
      m |= std::min<uint32_t>(255, g) << (8 * lane);
    }
    out[x] = m;
  }
}

// A colour through a look multiplier, channel by channel: c * (m + 1) / 256.
inline uint32_t multiply(uint32_t c, uint32_t m) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (((c >> shift & 0xFF) * ((m >> shift & 0xFF) + 1)) >> 8) << shift;
  return out;
}

// The nearest source pixel of each of dst outputs, without filtering.
std::vector<CrtScaler::Tap> nearest_taps(int src, int dst) {
  std::vector<CrtScaler::Tap> out(size_t(std::max(dst, 0)));
  for (int i = 0; i < dst; ++i) {
    const auto at = uint16_t((2 * int64_t(i) + 1) * src / (2 * int64_t(dst)));
    out[size_t(i)] = {at, at, 0};
  }
  return out;
}

}  // namespace

std::optional<ScaleMode> parse_scale_mode(std::string_view name) {
  if (name == "sharp") return ScaleMode::SHARP;
  if (name == "integer") return ScaleMode::INTEGER;
  if (name == "smooth") return ScaleMode::SMOOTH;
  return std::nullopt;
}

Rect picture_rect(ScaleMode mode, int src_w, int src_h, int dst_w, int dst_h) {
  const Rect crt = crt_rect(dst_w, dst_h);
  if (mode != ScaleMode::INTEGER || src_w <= 0 || src_h <= 0) return crt;
  auto whole = [](int src, int room) { return room >= src ? room / src * src : room; };
  Rect r{0, 0, whole(src_w, crt.w), whole(src_h, crt.h)};
  r.x = crt.x + (crt.w - r.w) / 2;
  r.y = crt.y + (crt.h - r.h) / 2;
  return r;
}

std::vector<uint32_t> CrtScaler::crt_look(int w, int h, int src_h) {
  std::vector<uint32_t> out(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
  for (int y = 0; y < h; ++y)
    look_row(w, scanline_gain(y, h, src_h), out.data() + size_t(y) * size_t(w));
  return out;
}

Rect crt_rect(int w, int h) {
  Rect r;
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    r.h = h;
    r.w = int(int64_t(h) * 4 / 3);
  } else {
    r.w = w;
    r.h = int(int64_t(w) * 3 / 4);
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

std::vector<CrtScaler::Tap> CrtScaler::taps(int src, int dst, ScaleMode mode) {
  if (mode == ScaleMode::INTEGER) return nearest_taps(src, dst);
  const int factor = mode == ScaleMode::SMOOTH ? 1 : std::max(1, dst / src);
  const int64_t whole = int64_t(src) * factor;  // size after the nearest-neighbour step
  std::vector<Tap> out(size_t(std::max(dst, 0)));
  for (int i = 0; i < dst; ++i) {
    // Centre of output i in the enlarged picture, in halves: (2i + 1) * whole / (2 dst) - 1/2.
    const int64_t num = (2 * int64_t(i) + 1) * whole - dst;
    const int64_t den = 2 * int64_t(dst);
    const int64_t at = num < 0 ? 0 : num / den;
    const uint32_t frac = num < 0 ? 0 : uint32_t((num % den) * 256 / den);
    const int64_t next = std::min(at + 1, whole - 1);
    Tap t{uint16_t(at / factor), uint16_t(next / factor), uint16_t(frac)};
    if (t.first == t.second) t.weight = 0;
    out[size_t(i)] = t;
  }
  return out;
}

void CrtScaler::configure(int src_w, int src_h, int dst_w, int dst_h, Look look) {
  if (src_w == src_w_ && src_h == src_h_ && dst_w == dst_w_ && dst_h == dst_h_ &&
      look.scale == look_.scale && look.crt == look_.crt)
    return;
  src_w_ = src_w;
  src_h_ = src_h;
  dst_w_ = dst_w;
  dst_h_ = dst_h;
  look_ = look;
  content_ = picture_rect(look.scale, src_w, src_h, dst_w, dst_h);
  cols_ = taps(src_w, content_.w, look.scale);
  col_weights_.assign(cols_.size() / 4 * 32, 0);
  for (size_t x = 0; x < cols_.size() / 4 * 4; ++x) {
    uint16_t* group = col_weights_.data() + x / 4 * 32 + (x % 4 >= 2 ? 16 : 0);
    for (int lane = 0; lane < 4; ++lane) {
      group[(x % 2) * 4 + size_t(lane)] = uint16_t(256 - cols_[x].weight);
      group[8 + (x % 2) * 4 + size_t(lane)] = cols_[x].weight;
    }
  }
  const bool blended =
      std::any_of(cols_.begin(), cols_.end(), [](const Tap& t) { return t.weight != 0; });
  line_.resize(size_t(src_w));
  rows_ = taps(src_h, content_.h, look.scale);
  whole_factor_ = !blended && content_.w % src_w == 0 ? content_.w / src_w : 0;
  source_rows_.resize(2 * size_t(std::max({content_.w, src_w, 0})));
  look_rows_.clear();
  look_row_of_.clear();
  if (!look.crt) return;
  std::map<uint32_t, uint16_t> row_of_gain;
  for (int y = 0; y < content_.h; ++y) {
    const uint32_t gain = scanline_gain(y, content_.h, src_h);
    auto [at, added] = row_of_gain.try_emplace(gain, uint16_t(row_of_gain.size()));
    if (added) {
      look_rows_.resize(look_rows_.size() + size_t(content_.w));
      look_row(content_.w, gain, look_rows_.data() + look_rows_.size() - size_t(content_.w));
    }
    look_row_of_.push_back(at->second);
  }
}

void CrtScaler::mix_columns(const uint32_t* line, uint32_t* out) const {
  const size_t w = cols_.size();
  const Tap* cols = cols_.data();
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto mixed = [&](__m128i a, __m128i b, const uint16_t* weights) {
    auto weight = [&](int i) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights) + i);
    };
    auto half = [&](__m128i ca, __m128i cb, __m128i wa, __m128i wb) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ca, wa), _mm_mullo_epi16(cb, wb)), 8);
    };
    return _mm_packus_epi16(
        half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), weight(0), weight(1)),
        half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), weight(2), weight(3)));
  };
  for (; x + 4 <= w; x += 4) {
    const Tap* t = cols + x;
    const __m128i a = _mm_set_epi32(int(line[t[3].first]), int(line[t[2].first]),
                                    int(line[t[1].first]), int(line[t[0].first]));
    const __m128i b = _mm_set_epi32(int(line[t[3].second]), int(line[t[2].second]),
                                    int(line[t[1].second]), int(line[t[0].second]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     mixed(a, b, col_weights_.data() + x / 4 * 32));
  }
#endif
  for (; x < w; ++x)
    out[x] = cols[x].weight ? mix(line[cols[x].first], line[cols[x].second], cols[x].weight)
                            : line[cols[x].first];
}

void CrtScaler::apply_look(size_t y, uint32_t* out) const {
  const size_t w = size_t(content_.w);
  const uint32_t* m = look_rows_.data() + size_t(look_row_of_[y]) * w;
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  auto half = [&](__m128i c, __m128i k) {
    return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_add_epi16(k, one)), 8);
  };
  for (; x + 4 <= w; x += 4) {
    const __m128i c = load4(out + x), k = load4(m + x);
    const __m128i lo = half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(k, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(k, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < w; ++x) out[x] = multiply(out[x], m[x]);
}

void CrtScaler::scale(const uint8_t* src, const uint32_t* palettes, const uint16_t* row_palette,
                      uint32_t* dst, size_t pitch_pixels) {
  auto palette_of = [&](int y) {
    return palettes + (row_palette ? size_t(row_palette[y]) * 256 : 0);
  };
  const size_t w = size_t(content_.w);
  if (w == 0 || content_.h == 0) return;
  uint32_t* first_row = dst + size_t(content_.y) * pitch_pixels + size_t(content_.x);
  // Locals, so that the stores below cannot be taken to change them.
  const int src_w = src_w_, factor = whole_factor_;
  // The colours of the two source rows an output row mixes, made as the
  // rows move down (in two slots, by the row's parity: the two always
  // differ in it), so that they stay in the cache.
  const size_t slot_size = factor ? size_t(src_w) : w;
  int held[2] = {-1, -1};
  auto colours_of = [&, slots = source_rows_.data()](int y) {
    uint32_t* out = slots + size_t(y & 1) * slot_size;
    if (held[y & 1] == y) return static_cast<const uint32_t*>(out);
    held[y & 1] = y;
    const uint32_t* palette = palette_of(y);
    const uint8_t* in = src + size_t(y) * size_t(src_w);
    uint32_t* line = factor ? out : line_.data();
    for (int x = 0; x < src_w; ++x) line[x] = palette[in[x]];
    if (!factor) mix_columns(line, out);
    return static_cast<const uint32_t*>(out);
  };
  auto look = [this](size_t y, uint32_t* row) { apply_look(y, row); };
  decltype(look)* after_row = look_.crt ? &look : nullptr;
  if (factor) {
    switch (factor) {
      case 2:
        draw_rows<2>(rows_, colours_of, after_row, src_w, factor, first_row, pitch_pixels);
        break;
      case 3:
        draw_rows<3>(rows_, colours_of, after_row, src_w, factor, first_row, pitch_pixels);
        break;
      case 4:
        draw_rows<4>(rows_, colours_of, after_row, src_w, factor, first_row, pitch_pixels);
        break;
      default:
        draw_rows<0>(rows_, colours_of, after_row, src_w, factor, first_row, pitch_pixels);
        break;
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are complete before the server reads them
#endif
    return;
  }
  for (int y = 0; y < content_.h; ++y) {
    const Tap t = rows_[size_t(y)];
    uint32_t* out = first_row + size_t(y) * pitch_pixels;
    const uint32_t* a = colours_of(t.first);
    if (!t.weight) {
      std::memcpy(out, a, w * sizeof(uint32_t));
    } else {
      const uint32_t* b = colours_of(t.second);
      size_t x = 0;
#if defined(__SSE2__)
      const __m128i wa = _mm_set1_epi16(short(256 - t.weight)),
                    wb = _mm_set1_epi16(short(t.weight));
      for (; x + 4 <= w; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         mix4(load4(a + x), load4(b + x), wa, wb));
#endif
      for (; x < w; ++x) out[x] = mix(a[x], b[x], t.weight);
    }
    if (after_row) look(size_t(y), out);
  }
}

}  // namespace host
