#include "pc/vga.h"

#include <cstring>

#include "pc/text_font.h"

namespace pc {

namespace {

constexpr uint64_t DOTS_PER_FRAME = VGA_DOTS_PER_LINE * VGA_LINES_PER_FRAME;
constexpr uint64_t RETRACE_DOT = VGA_RETRACE_START_LINE * VGA_DOTS_PER_LINE;
constexpr int TEXT_COLS = 80, TEXT_ROWS = 25, CELL_W = 9, CELL_H = 16;

uint8_t expand6(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// The EGA-compatible 64 colours of the text mode DAC: rgbRGB bits.
void load_text_dac(std::array<uint8_t, 768>& dac) {
  dac.fill(0);
  for (int i = 0; i < 64; ++i) {
    auto level = [&](int hi, int lo) { return uint8_t(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21); };
    dac[i * 3 + 0] = level(2, 5);
    dac[i * 3 + 1] = level(1, 4);
    dac[i * 3 + 2] = level(0, 3);
  }
}

// The 256-colour mode's power-on DAC: the 16 CGA colours, a grey ramp, then
// hue circles at three saturations and three intensities, then black.
void load_graphics_dac(std::array<uint8_t, 768>& dac) {
  dac.fill(0);
  static constexpr uint8_t cga[16][3] = {
      {0, 0, 0},   {0, 0, 42},  {0, 42, 0},  {0, 42, 42},  {42, 0, 0},  {42, 0, 42},
      {42, 21, 0}, {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) std::memcpy(&dac[i * 3], cga[i], 3);
  static constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = grey[i];
  int index = 32;
  for (int intensity : {63, 28, 16}) {
    for (int saturation : {0, 1, 2}) {
      const int lo = intensity * (saturation == 0 ? 0 : saturation == 1 ? 2 : 3) / 4;
      // 24 hues around the circle: r, g, b each rising, holding and falling.
      for (int h = 0; h < 24; ++h) {
        auto ramp = [&](int phase) {
          const int p = (h - phase + 24) % 24;
          if (p < 4) return intensity;
          if (p < 8) return intensity - (intensity - lo) * (p - 4 + 1) / 5;
          if (p < 16) return lo;
          if (p < 20) return lo + (intensity - lo) * (p - 16 + 1) / 5;
          return intensity;
        };
        dac[index * 3 + 0] = uint8_t(ramp(0));
        dac[index * 3 + 1] = uint8_t(ramp(16));
        dac[index * 3 + 2] = uint8_t(ramp(8));
        ++index;
      }
    }
  }
}

}  // namespace

uint64_t vga_time_of_dot(uint64_t dot) {
  const unsigned __int128 scaled = (unsigned __int128)dot * NS_PER_SECOND;
  return uint64_t((scaled + VGA_DOT_HZ - 1) / VGA_DOT_HZ);
}

uint64_t vga_dots_at(uint64_t ns) {
  return uint64_t((unsigned __int128)ns * VGA_DOT_HZ / NS_PER_SECOND);
}

Vga::Vga(Memory& mem, Clock& clock) : mem_(mem), clock_(clock) {
  clock_.set_handler(EventSource::RETRACE, [this](uint64_t due) { on_retrace(due); });
  cells_.resize(TEXT_COLS * TEXT_ROWS);
  set_mode(VideoMode::TEXT_80X25);
  schedule_next_retrace();
}

void Vga::set_mode(VideoMode mode) {
  mode_ = mode;
  pel_mask_ = 0xFF;
  attr_.fill(0);
  crtc_.fill(0);
  attr_index_ = 0x20;
  attr_flip_data_ = false;
  dac_write_index_ = dac_read_index_ = dac_write_comp_ = dac_read_comp_ = 0;
  if (mode == VideoMode::TEXT_80X25) {
    static constexpr uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::memcpy(attr_.data(), palette, 16);
    attr_[0x10] = 0x0C;  // text, line graphics, blink
    attr_[0x12] = 0x0F;
    attr_[0x13] = 0x08;
    crtc_[0x0A] = 0x0D;  // cursor lines 13-14 of the cell
    crtc_[0x0B] = 0x0E;
    load_text_dac(dac_);
  } else {
    for (int i = 0; i < 16; ++i) attr_[i] = uint8_t(i);
    attr_[0x10] = 0x41;  // graphics, 8-bit colour
    attr_[0x12] = 0x0F;
    crtc_[0x0A] = 0x20;  // cursor off
    load_graphics_dac(dac_);
  }
  crtc_[0x14] = mode == VideoMode::GRAPHICS_320X200 ? 0x40 : 0x1F;
}

bool Vga::in_retrace() const {
  const uint64_t dot = vga_dots_at(clock_.now()) % DOTS_PER_FRAME;
  const uint64_t line = dot / VGA_DOTS_PER_LINE;
  return line >= VGA_RETRACE_START_LINE && line < VGA_RETRACE_END_LINE;
}

uint8_t Vga::in8(uint16_t port) {
  switch (port) {
    case 0x3C0: return attr_index_;
    case 0x3C1: return attr_[attr_index_ & 0x1F];
    case 0x3C4: return seq_index_;
    case 0x3C5: return seq_[seq_index_ & 7];
    case 0x3C6: return pel_mask_;
    case 0x3C7: return dac_state_;
    case 0x3C8: return dac_write_index_;
    case 0x3C9: {
      const uint8_t v = dac_[dac_read_index_ * 3 + dac_read_comp_];
      if (++dac_read_comp_ == 3) dac_read_comp_ = 0, ++dac_read_index_;
      return v;
    }
    case 0x3CC: return misc_;
    case 0x3CE: return gc_index_;
    case 0x3CF: return gc_[gc_index_ & 15];
    case 0x3D4: return crtc_index_;
    case 0x3D5: return crtc_[crtc_index_ & 0x1F];
    case 0x3DA: {
      attr_flip_data_ = false;
      const uint64_t dot = vga_dots_at(clock_.now()) % DOTS_PER_FRAME;
      const uint64_t line = dot / VGA_DOTS_PER_LINE;
      const bool vretrace = line >= VGA_RETRACE_START_LINE && line < VGA_RETRACE_END_LINE;
      const bool blank = line >= 400 || dot % VGA_DOTS_PER_LINE >= 640;
      return uint8_t((vretrace ? 0x08 : 0) | (blank ? 0x01 : 0));
    }
    default: return 0xFF;
  }
}

void Vga::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!attr_flip_data_) attr_index_ = value & 0x3F;
      else attr_[attr_index_ & 0x1F] = value;
      attr_flip_data_ = !attr_flip_data_;
      break;
    case 0x3C2: misc_ = value; break;
    case 0x3C4: seq_index_ = value; break;
    case 0x3C5: seq_[seq_index_ & 7] = value; break;
    case 0x3C6: pel_mask_ = value; break;
    case 0x3C7: dac_read_index_ = value, dac_read_comp_ = 0, dac_state_ = 3; break;
    case 0x3C8: dac_write_index_ = value, dac_write_comp_ = 0, dac_state_ = 0; break;
    case 0x3C9:
      dac_[dac_write_index_ * 3 + dac_write_comp_] = value & 0x3F;
      if (++dac_write_comp_ == 3) dac_write_comp_ = 0, ++dac_write_index_;
      break;
    case 0x3CE: gc_index_ = value; break;
    case 0x3CF: gc_[gc_index_ & 15] = value; break;
    case 0x3D4: crtc_index_ = value; break;
    case 0x3D5: crtc_[crtc_index_ & 0x1F] = value; break;
    default: break;
  }
}

void Vga::schedule_next_retrace() {
  // Frame k's retrace begins at dot k * DOTS_PER_FRAME + RETRACE_DOT.
  const uint64_t dot = (frame_number_)*DOTS_PER_FRAME + RETRACE_DOT;
  clock_.schedule(EventSource::RETRACE, vga_time_of_dot(dot));
}

void Vga::on_retrace(uint64_t) {
  ++frame_number_;
  schedule_next_retrace();
  if (retrace_hook_) retrace_hook_();
}

uint8_t Vga::text_colour_index(uint8_t colour) const {
  const uint8_t p = attr_[colour & 15];
  const uint8_t select = attr_[0x14];
  if (attr_[0x10] & 0x80) return uint8_t((p & 0x0F) | (select & 0x03) << 4 | (select & 0x0C) << 4);
  return uint8_t((p & 0x3F) | (select & 0x0C) << 4);
}

void Vga::rasterise_text() {
  raster_.resize(TEXT_COLS * CELL_W * TEXT_ROWS * CELL_H);  // first text frame: the picture's memory
  const uint16_t start = uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]);
  const uint16_t cursor = uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
  const bool blink_enabled = attr_[0x10] & 0x08;
  const bool blink_on = (frame_number_ / 32) % 2 == 0;
  const bool cursor_on = (frame_number_ / 16) % 2 == 0 && !(crtc_[0x0A] & 0x20);
  const int cursor_first = crtc_[0x0A] & 0x1F, cursor_last = crtc_[0x0B] & 0x1F;
  const int width = TEXT_COLS * CELL_W;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int col = 0; col < TEXT_COLS; ++col) {
      const uint32_t cell_index = uint32_t(start + row * TEXT_COLS + col) & 0x3FFF;
      const uint16_t word = mem_.read16_linear(VGA_TEXT_BASE + cell_index * 2);
      cells_[row * TEXT_COLS + col] = word;
      const uint8_t ch = uint8_t(word), attr = uint8_t(word >> 8);
      uint8_t fg = attr & 15, bg = attr >> 4;
      bool hide = false;
      if (blink_enabled) {
        bg &= 7;
        hide = (attr & 0x80) && !blink_on;
      }
      const uint8_t fgi = text_colour_index(fg), bgi = text_colour_index(bg);
      const bool is_cursor = cursor_on && start + row * TEXT_COLS + col == cursor;
      const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
      uint8_t* out = raster_.data() + size_t(row * CELL_H) * width + col * CELL_W;
      for (int y = 0; y < CELL_H; ++y, out += width) {
        uint8_t bits = hide ? 0 : TEXT_FONT_8X16[ch][y];
        if (is_cursor && y >= cursor_first && y <= cursor_last) bits = 0xFF;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fgi : bgi;
        out[8] = (line_graphics && (bits & 1)) || (is_cursor && bits == 0xFF) ? fgi : bgi;
      }
    }
  }
}

const Frame& Vga::build_frame() {
  frame_.number = frame_number_;
  frame_.time_ns = clock_.now();
  frame_.mode = mode_;
  const bool blank = blanked();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = &dac_[(i & pel_mask_) * 3];
    frame_.palette[i] = blank ? Rgb{} : Rgb{expand6(c[0]), expand6(c[1]), expand6(c[2])};
  }
  if (mode_ == VideoMode::TEXT_80X25) {
    rasterise_text();
    frame_.width = TEXT_COLS * CELL_W;
    frame_.height = TEXT_ROWS * CELL_H;
    frame_.pixels = raster_;
    frame_.cells = cells_;
    const uint16_t cursor = uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
    const bool shown = !(crtc_[0x0A] & 0x20) && cursor < TEXT_COLS * TEXT_ROWS;
    frame_.cursor_col = shown ? cursor % TEXT_COLS : -1;
    frame_.cursor_row = shown ? cursor / TEXT_COLS : -1;
  } else {
    frame_.width = 320;
    frame_.height = 200;
    frame_.cells = {};
    frame_.cursor_col = frame_.cursor_row = -1;
    // The start address counts double words in the 256-colour mode.
    const uint32_t start = (uint32_t(crtc_[0x0C] << 8 | crtc_[0x0D]) * 4) & 0xFFFF;
    const uint8_t* vram = mem_.raw() + VGA_GRAPHICS_BASE;
    if (start + 64000 <= 0x10000) {
      frame_.pixels = {vram + start, 64000};
    } else {
      const uint32_t first = 0x10000 - start;
      raster_.resize(64000 > raster_.size() ? 64000 : raster_.size());
      std::memcpy(raster_.data(), vram + start, first);
      std::memcpy(raster_.data() + first, vram, 64000 - first);
      frame_.pixels = {raster_.data(), 64000};
    }
  }
  return frame_;
}

}  // namespace pc
