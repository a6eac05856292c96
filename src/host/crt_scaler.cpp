#include "host/crt_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t even = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
  const uint32_t odd = (((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w) & 0xFF00FF00;
  return even | odd;
}

}  // namespace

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

std::vector<CrtScaler::Tap> CrtScaler::taps(int src, int dst) {
  const int factor = std::max(1, dst / src);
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

void CrtScaler::configure(int src_w, int src_h, int dst_w, int dst_h) {
  if (src_w == src_w_ && src_h == src_h_ && dst_w == dst_w_ && dst_h == dst_h_) return;
  src_w_ = src_w;
  src_h_ = src_h;
  dst_w_ = dst_w;
  dst_h_ = dst_h;
  content_ = crt_rect(dst_w, dst_h);
  cols_ = taps(src_w, content_.w);
  rows_ = taps(src_h, content_.h);
  wide_rows_.resize(size_t(src_h) * size_t(std::max(content_.w, 0)));
}

void CrtScaler::scale(const uint8_t* src, const uint32_t* palette, uint32_t* dst, size_t pitch_pixels) {
  const size_t w = size_t(content_.w);
  if (w == 0 || content_.h == 0) return;
  for (int y = 0; y < src_h_; ++y) {
    const uint8_t* in = src + size_t(y) * src_w_;
    uint32_t* out = wide_rows_.data() + size_t(y) * w;
    for (size_t x = 0; x < w; ++x) {
      const Tap t = cols_[x];
      out[x] = t.weight ? mix(palette[in[t.first]], palette[in[t.second]], t.weight) : palette[in[t.first]];
    }
  }
  uint32_t* first_row = dst + size_t(content_.y) * pitch_pixels + size_t(content_.x);
  for (int y = 0; y < content_.h; ++y) {
    const Tap t = rows_[size_t(y)];
    uint32_t* out = first_row + size_t(y) * pitch_pixels;
    const uint32_t* a = wide_rows_.data() + size_t(t.first) * w;
    if (!t.weight) {
      std::memcpy(out, a, w * sizeof(uint32_t));
      continue;
    }
    const uint32_t* b = wide_rows_.data() + size_t(t.second) * w;
    for (size_t x = 0; x < w; ++x) out[x] = mix(a[x], b[x], t.weight);
  }
}

}  // namespace host
