#include "host/crt_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Channel by channel: a * (256 - w) + b * w, over 8-bit channels.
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
  nearest_cols_.clear();
  blended_cols_.clear();
  const std::vector<Tap> cols = taps(src_w, content_.w);
  for (uint32_t x = 0; x < cols.size(); ++x) {
    nearest_cols_.push_back(cols[x].first);
    if (cols[x].weight) blended_cols_.push_back({x, cols[x]});
  }
  rows_ = taps(src_h, content_.h);
  whole_factor_ = blended_cols_.empty() && content_.w % src_w == 0 ? content_.w / src_w : 0;
  wide_rows_.resize(size_t(src_h) * size_t(std::max(content_.w, 0)));
}

void CrtScaler::scale(const uint8_t* src, const uint32_t* palette, uint32_t* dst, size_t pitch_pixels) {
  const size_t w = size_t(content_.w);
  if (w == 0 || content_.h == 0) return;
  // Locals, so that the stores below cannot be taken to change them.
  const int src_w = src_w_, factor = whole_factor_;
  const uint16_t* nearest = nearest_cols_.data();
  // Each source row once at the output width: nearest everywhere, then the
  // few columns that straddle two source pixels.
  for (int y = 0; y < src_h_; ++y) {
    const uint8_t* in = src + size_t(y) * src_w;
    uint32_t* out = wide_rows_.data() + size_t(y) * w;
    if (factor) {
      for (int x = 0; x < src_w; ++x, out += factor) {
        const uint32_t c = palette[in[x]];
        for (int k = 0; k < factor; ++k) out[k] = c;
      }
      continue;
    }
    for (size_t x = 0; x < w; ++x) out[x] = palette[in[nearest[x]]];
    for (const BlendedColumn& c : blended_cols_)
      out[c.x] = mix(palette[in[c.tap.first]], palette[in[c.tap.second]], c.tap.weight);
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
    // Byte by byte, which the compiler turns into vector code.
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(wide_rows_.data() + size_t(t.second) * w);
    uint8_t* po = reinterpret_cast<uint8_t*>(out);
    const uint16_t wb = t.weight, wa = uint16_t(256 - t.weight);
    for (size_t i = 0; i < w * 4; ++i) po[i] = uint8_t((pa[i] * wa + pb[i] * wb) >> 8);
  }
}

}  // namespace host
