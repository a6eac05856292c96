/*
 * Emulates a VGA's ports, beam timing and picture on top of the machine's clock and memory. Time
 * is counted in dots from time 0, so the beam's position follows from the clock alone. A port
 * write that can alter the picture first calls before_write, which draws the rows the beam has
 * begun from the old state; only then does the new value go in. The retrace event numbers the
 * frame, schedules the next one and runs the hook, where retrace_frame completes the picture;
 * begin_picture then resets the shared row and palette state. Pixels hold DAC indexes, and colours
 * travel separately as palettes.
 */
#include "pc/vga.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/ports.h"
#include "pc/rate_scale.h"
#include "pc/text_font.h"

namespace pc {

namespace {

// 800 x 449 gives 359,200 dots a frame, and the retrace begins 412 x 800 = 329,600 dots into it.
constexpr uint64_t DOTS_PER_FRAME = VGA_DOTS_PER_LINE * VGA_LINES_PER_FRAME;
constexpr uint64_t RETRACE_DOT = VGA_RETRACE_START_LINE * VGA_DOTS_PER_LINE;
constexpr int TEXT_COLS = 80, TEXT_ROWS = 25, CELL_W = 9, CELL_H = 16;
constexpr int TEXT_WIDTH = TEXT_COLS * CELL_W;
constexpr uint32_t GRAPHICS_BYTES = 320 * 200;
constexpr uint64_t VISIBLE_LINES = 400;

// Repeats the top two bits at the bottom so that the full range is reached: 63 gives 255, 42 gives
// 170 and 0 stays 0. The value must be below 64, which write_dac_data ensures by masking.
uint8_t expand6(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// The runs of the DAC's bytes that accesses one at a time reach through its
// index and component, which run on through all 768 and wrap after entry 255.
template <class Each>
void each_dac_run(uint8_t& index, uint8_t& component, size_t n, Each each) {
  constexpr uint32_t DAC_BYTES = 768;
  // Index 255 with component 1 is byte 766. Four accesses from there become a run of 2 at byte 766
  // and a run of 2 at byte 0, and leave index 0, component 2. With n 0 nothing moves.
  uint32_t at = index * 3u + component;
  for (size_t done = 0; done < n;) {
    const size_t run = std::min<size_t>(n - done, DAC_BYTES - at);
    each(at, done, run);
    done += run;
    at = uint32_t((at + run) % DAC_BYTES);
  }
  index = uint8_t(at / 3), component = uint8_t(at % 3);
}

// The EGA-compatible 64 colours of the text mode DAC: rgbRGB bits.
void load_text_dac(std::array<uint8_t, 768>& dac) {
  dac.fill(0);
  for (int i = 0; i < 64; ++i) {
    // The high bit adds two thirds of full intensity and the low bit one third. Entry 14h has bits
    // 4 and 2 set, which gives red 42, green 21, blue 0: the brown that text colour 6 is mapped
    // to.
    auto level = [&](int hi, int lo) {
      return uint8_t(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21);
    };
    dac[i * 3 + 0] = level(2, 5);
    dac[i * 3 + 1] = level(1, 4);
    dac[i * 3 + 2] = level(0, 3);
  }
}

// The 256-colour mode's power-on DAC: the 16 CGA colours, a grey ramp, then
// hue circles at three saturations and three intensities, then black.
void load_graphics_dac(std::array<uint8_t, 768>& dac) {
  dac.fill(0);
  static constexpr uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) std::memcpy(&dac[i * 3], cga[i], 3);
  static constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i)
    dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = grey[i];
  int index = 32;
  // Three intensities by three saturations by 24 hues fill entries 32 to 247; the last eight keep
  // the black of the fill.
  for (int intensity : {63, 28, 16}) {
    for (int saturation : {0, 1, 2}) {
      // The floor the components fall to: a higher floor is a paler colour. Intensity 63 gives 0,
      // 31 and 47.
      const int lo = intensity * (saturation == 0 ? 0 : saturation == 1 ? 2 : 3) / 4;
      // 24 hues around the circle: r, g, b each rising, holding and falling.
      for (int h = 0; h < 24; ++h) {
        // Each component is the same 24-step wave, shifted by its phase. With intensity 63 and
        // floor 0 it falls 51, 38, 26, 13 and rises 12, 25, 37, 50. Hue 0 is therefore red 63,
        // green 0, blue 12.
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

// For each line of a glyph's 8 dots (the leftmost in the top bit), a byte
// of ones in the place of each dot that is set, in memory order: a line is
// drawn 8 dots at a time.
constexpr std::array<std::array<uint8_t, 8>, 256> dot_masks() {
  std::array<std::array<uint8_t, 8>, 256> masks{};
  for (size_t bits = 0; bits < 256; ++bits)
    for (size_t x = 0; x < 8; ++x) masks[bits][x] = bits & (0x80 >> x) ? 0xFF : 0;
  return masks;
}
constexpr std::array<std::array<uint8_t, 8>, 256> DOT_MASKS = dot_masks();

// take_rows compares palettes with memcmp, where padding bytes could make equal palettes look
// different.
static_assert(sizeof(Palette) == 3 * 256, "palettes compare as their bytes");

}  // namespace

// Rounding up here pairs with rounding down in vga_dots_at: the time returned is the first
// nanosecond at which that dot has begun. Dot 1 begins at 39.7 ns, so this gives 40.
uint64_t vga_time_of_dot(uint64_t dot) { return scale_up(dot, NS_PER_SECOND, VGA_DOT_HZ); }

uint64_t vga_dots_at(uint64_t ns) { return scale_down(ns, VGA_DOT_HZ, NS_PER_SECOND); }

// The exact length is about 14,268,123.14 ns and this gives 14,268,124. Adding it up frame after
// frame would drift, which is why schedule_next_retrace converts the absolute dot instead.
uint64_t vga_frame_ns() { return vga_time_of_dot(DOTS_PER_FRAME); }

Vga::Vga(Memory& mem, Clock& clock) : mem_(mem), clock_(clock) {
  clock_->set_handler(EventSource::RETRACE, [this](uint64_t due) { on_retrace(due); });
  // Each call of take_rows that does any work takes at least one row and adds at most one palette,
  // so a picture of 400 rows cannot outgrow this.
  palettes_.reserve(VISIBLE_LINES + 1);
  set_mode(VideoMode::TEXT_80X25);
  schedule_next_retrace();
}

// Resets the attribute, CRTC and DAC state but leaves the frame count and the scheduled retrace
// alone, so a mode change does not shift the video timing.
void Vga::set_mode(VideoMode mode) {
  mode_ = mode;
  mode_set_ns_ = clock_->now();
  pel_mask_ = 0xFF;
  attr_.fill(0);
  crtc_.fill(0);
  // Bit 5 is set, so the screen is not blanked after a mode set.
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
  // The DAC was filled directly, past write_dac_data, so the cached colours no longer match it.
  colours_stale_ = true;
  next_row_boundary_ns_ = 0;  // rows of another height
  // The frame being shown starts again in the new mode: the rows passed are
  // taken at the next write, as the new mode shows them.
  begin_picture();
}

bool Vga::in_retrace() const {
  const uint64_t dot = vga_dots_at(clock_->now()) % DOTS_PER_FRAME;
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
      uint8_t v;
      read_dac_data({&v, 1});
      return v;
    }
    case 0x3CC: return misc_;
    case 0x3CE: return gc_index_;
    case 0x3CF: return gc_[gc_index_ & 15];
    case 0x3D4: return crtc_index_;
    case 0x3D5: return crtc_[crtc_index_ & 0x1F];
    case 0x3DA: {
      // The next write to 3C0h is then taken as an index, whatever came before.
      attr_flip_data_ = false;
      const uint64_t dot = vga_dots_at(clock_->now()) % DOTS_PER_FRAME;
      const uint64_t line = dot / VGA_DOTS_PER_LINE;
      const bool vretrace = line >= VGA_RETRACE_START_LINE && line < VGA_RETRACE_END_LINE;
      // Blanking covers the lines from 400 on and the dots from 640 on in every line. Vertical
      // retrace lies inside it, so the port reads 0, 1 or 9.
      const bool blank = line >= VISIBLE_LINES || dot % VGA_DOTS_PER_LINE >= 640;
      return uint8_t((vretrace ? 0x08 : 0) | (blank ? 0x01 : 0));
    }
    default: return 0xFF;
  }
}

void Vga::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!attr_flip_data_) {
        // Only a change of bit 5 alters what is shown. The rows passed are taken before the index
        // changes, because shown_colours reads that bit.
        if ((value ^ attr_index_) & 0x20)
          before_write(), palette_changed_ = true;  // blanking on or off
        attr_index_ = value & 0x3F;
      } else {
        set_attribute(attr_index_, value);
      }
      attr_flip_data_ = !attr_flip_data_;
      break;
    case 0x3C2: misc_ = value; break;
    case 0x3C4: seq_index_ = value; break;
    case 0x3C5: seq_[seq_index_ & 7] = value; break;
    case 0x3C6:
      // Must come before the new mask is stored, or rows already passed would be shown through it.
      before_write();
      pel_mask_ = value;
      palette_changed_ = colours_stale_ = true;
      break;
    case 0x3C7: dac_read_index_ = value, dac_read_comp_ = 0, dac_state_ = 3; break;
    case 0x3C8: dac_write_index_ = value, dac_write_comp_ = 0, dac_state_ = 0; break;
    case 0x3C9:
      before_write();
      write_dac_data({&value, 1});
      break;
    case 0x3CE: gc_index_ = value; break;
    case 0x3CF: gc_[gc_index_ & 15] = value; break;
    case 0x3D4: crtc_index_ = value; break;
    case 0x3D5: set_crtc(crtc_index_, value); break;
    default: break;
  }
}

size_t Vga::out8_string(uint16_t port, std::span<const uint8_t> bytes, uint64_t step_ns) {
  // Taking 0 bytes leaves the whole string to the caller; other ports have no fast path here.
  if (port != port::VGA_DAC_DATA) return 0;
  // Up to the row's end a write takes no rows: before_write would do nothing.
  const size_t n = quiet_accesses(bytes.size(), step_ns, next_row_ns_);
  write_dac_data(bytes.first(n));
  return n;
}

size_t Vga::in8_string(uint16_t port, std::span<uint8_t> bytes, uint64_t step_ns) {
  if (port != port::VGA_DAC_DATA) return 0;
  // Reading changes nothing in the picture, so only the clock's next event limits the run.
  const size_t n = quiet_accesses(bytes.size(), step_ns, NEVER);
  read_dac_data(bytes.first(n));
  return n;
}

// Access i ends at now + i * step_ns. With now 1000, the next event at 1500 and a step of 100, the
// last allowed time is 1499 and 4 accesses fit; the fifth would end on the event. With a step of 0
// all n fit, unless an event is already due or `until` has passed.
size_t Vga::quiet_accesses(size_t n, uint64_t step_ns, uint64_t until) const {
  const uint64_t now = clock_->now(), next = clock_->next_event();
  if (next <= now) return 0;
  const uint64_t last = std::min(next - 1, until);  // the latest time an access may end
  if (last < now) return 0;
  return step_ns ? size_t(std::min<uint64_t>(n, (last - now) / step_ns)) : n;
}

// Expects the passed rows to have been taken already: out8 calls before_write first, and
// out8_string stays within the current row.
void Vga::write_dac_data(std::span<const uint8_t> values) {
  if (values.empty()) return;
  palette_changed_ = true;
  // Kept up to date while composing; else made anew when a frame needs
  // it. Through a pel mask of FFh an entry is one colour, else several.
  const bool keep_colours = composing_ && pel_mask_ == 0xFF && !colours_stale_;
  // A narrower mask can show one DAC entry under several indexes, so updating a single colour
  // would not be enough.
  if (!composing_ || pel_mask_ != 0xFF) colours_stale_ = true;
  each_dac_run(
      dac_write_index_, dac_write_comp_, values.size(), [&](uint32_t at, size_t from, size_t run) {
        for (size_t i = 0; i < run; ++i) dac_[at + i] = values[from + i] & 0x3F;
        if (!keep_colours) return;
        // The colours of the entries the run touched: the others' bytes
        // are as the colours had them.
        for (uint32_t e = at / 3; e <= (at + run - 1) / 3; ++e)
          colours_[e] =
              Rgb{expand6(dac_[3 * e]), expand6(dac_[3 * e + 1]), expand6(dac_[3 * e + 2])};
      });
}

void Vga::read_dac_data(std::span<uint8_t> values) {
  each_dac_run(dac_read_index_, dac_read_comp_, values.size(),
               [&](uint32_t at, size_t from, size_t run) {
                 std::memcpy(values.data() + from, dac_.data() + at, run);
               });
}

// palette_changed_ stays as it is: these registers choose which DAC entry a text pixel names, not
// that entry's colour, and rows already drawn keep their indexes.
void Vga::set_attribute(uint8_t index, uint8_t value) {
  before_write();
  attr_[index & 0x1F] = value;
}

// A new cursor shape or position shows from the next row taken, while a new start address waits
// for begin_picture to latch it.
void Vga::set_crtc(uint8_t index, uint8_t value) {
  before_write();
  crtc_[index & 0x1F] = value;
}

void Vga::schedule_next_retrace() {
  // Frame k's retrace begins at dot k * DOTS_PER_FRAME + RETRACE_DOT.
  const uint64_t dot = (frame_number_)*DOTS_PER_FRAME + RETRACE_DOT;
  clock_->schedule(EventSource::RETRACE, vga_time_of_dot(dot));
}

// The order matters. The count goes up first, so the next retrace is scheduled one frame on and
// the finished frame gets its number. The hook must run before begin_picture, which discards the
// rows and palettes that retrace_frame needs.
void Vga::on_retrace(uint64_t) {
  ++frame_number_;
  schedule_next_retrace();
  if (*retrace_hook_) (*retrace_hook_)();
  begin_picture();
}

uint64_t Vga::row_dot(int row) const {
  const uint64_t lines_per_row = VISIBLE_LINES / uint64_t(rows());
  return picture_dot_ + uint64_t(row) * lines_per_row * VGA_DOTS_PER_LINE;
}

uint64_t Vga::time_to_next_row() {
  const uint64_t t = clock_->now();
  if (t < next_row_boundary_ns_) return next_row_boundary_ns_ - t;
  const uint64_t dot = vga_dots_at(t);
  const uint64_t frame_dot = dot - dot % DOTS_PER_FRAME;
  const uint64_t lines_per_row = VISIBLE_LINES / uint64_t(rows());
  const uint64_t line = (dot - frame_dot) / VGA_DOTS_PER_LINE;
  const uint64_t next_line = (line / lines_per_row + 1) * lines_per_row;
  next_row_boundary_ns_ =
      vga_time_of_dot(next_line < VISIBLE_LINES ? frame_dot + next_line * VGA_DOTS_PER_LINE
                                                : frame_dot + DOTS_PER_FRAME);
  return next_row_boundary_ns_ - t;
}

void Vga::begin_picture() {
  // At a retrace this lies 37 lines ahead, since the count has already gone up; after a mode set
  // during display it lies in the past.
  picture_dot_ = frame_number_ * DOTS_PER_FRAME;
  picture_number_ = frame_number_ + 1;  // the number its retrace will give it
  latched_start_ = start_address();
  rows_taken_ = 0;
  palettes_.clear();
  palette_changed_ = true;
  next_row_ns_ = composing_ ? vga_time_of_dot(row_dot(0)) : NEVER;
}

void Vga::set_composing(bool on) {
  composing_ = on;
  // Rows taken earlier are kept. If composing starts in mid-picture, the next write takes all the
  // rows passed since, as they stand then.
  next_row_ns_ = on && rows_taken_ < rows() ? vga_time_of_dot(row_dot(rows_taken_)) : NEVER;
}

void Vga::take_passed_rows() {
  // Row r is passed once its first dot has begun: time_of_dot(dot) < now,
  // that is dot <= dots_at(now - 1).
  const uint64_t dots = vga_dots_at(clock_->now() - 1);
  // Between the retrace and the top of the next picture no row has begun, and the subtraction
  // below would wrap. The now - 1 above is sound because before_write calls only when now is above
  // next_row_ns_.
  if (dots < picture_dot_) return;
  const uint64_t per_row = (VISIBLE_LINES / uint64_t(rows())) * VGA_DOTS_PER_LINE;
  // The row the beam is in counts as passed. In the 256-colour mode a row is 1600 dots, so 3200
  // dots in gives 3 rows: 0, 1 and 2. Below the display the count is held to rows().
  const uint64_t passed = (dots - picture_dot_) / per_row + 1;
  take_rows(int(passed < uint64_t(rows()) ? passed : uint64_t(rows())));
  next_row_ns_ = rows_taken_ < rows() ? vga_time_of_dot(row_dot(rows_taken_)) : NEVER;
}

// Draws rows rows_taken_ up to end from the present state. That equals what the beam saw only
// because every change calls before_write first.
void Vga::take_rows(int end) {
  if (end <= rows_taken_) return;
  const bool text = mode_ == VideoMode::TEXT_80X25;
  // Sizes are settled with the first row; the mode cannot change later in a picture, as set_mode
  // begins a new one.
  if (rows_taken_ == 0) {
    picture_.resize(text ? size_t(TEXT_WIDTH) * 400 : GRAPHICS_BYTES);
    row_palette_.resize(size_t(rows()));
    cells_.resize(text ? TEXT_COLS * TEXT_ROWS : 0);
    cell_colours_.resize(cells_.size());
  }
  if (palette_changed_ || palettes_.empty()) {
    const Palette& now = shown_colours();
    // Compared as bytes: colour by colour it took most of the composing.
    if (palettes_.empty() || std::memcmp(&now, &palettes_.back(), sizeof now) != 0)
      palettes_.push_back(now);
    palette_changed_ = false;
  }
  std::fill(row_palette_.begin() + rows_taken_, row_palette_.begin() + end,
            uint16_t(palettes_.size() - 1));
  if (text)
    draw_text_lines(rows_taken_, end, picture_number_, latched_start_, picture_.data(),
                    cells_.data(), cell_colours_.data());
  else copy_graphics_rows(rows_taken_, end, latched_start_, picture_.data());
  rows_taken_ = end;
}

const Palette& Vga::shown_colours() {
  static const Palette BLANK{};
  if (blanked()) return BLANK;
  if (colours_stale_) {
    for (int i = 0; i < 256; ++i) {
      // With a pel mask of 0Fh, index 12h shows entry 2.
      const uint8_t* c = &dac_[(i & pel_mask_) * 3];
      colours_[size_t(i)] = Rgb{expand6(c[0]), expand6(c[1]), expand6(c[2])};
    }
    colours_stale_ = false;
  }
  return colours_;
}

uint8_t Vga::text_colour_index(uint8_t colour) const {
  const uint8_t p = attr_[colour & 15];
  const uint8_t select = attr_[0x14];
  // Bit 7 of mode control lets colour select replace bits 4 and 5 as well as supply bits 6 and 7.
  // With palette value 14h and select 06h the result is 64h with the bit set and 54h without it.
  if (attr_[0x10] & 0x80) return uint8_t((p & 0x0F) | (select & 0x03) << 4 | (select & 0x0C) << 4);
  return uint8_t((p & 0x3F) | (select & 0x0C) << 4);
}

void Vga::draw_text_lines(int first, int last, uint64_t number, uint16_t start, uint8_t* pixels,
                          uint16_t* cells, uint16_t* colours) const {
  const uint16_t cursor = uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
  const bool blink_enabled = attr_[0x10] & 0x08;
  const bool blink_on = (number / 32) % 2 == 0;
  const bool cursor_on = (number / 16) % 2 == 0 && !(crtc_[0x0A] & 0x20);
  const int cursor_first = crtc_[0x0A] & 0x1F, cursor_last = crtc_[0x0B] & 0x1F;
  for (int row = first / CELL_H; row * CELL_H < last; ++row) {
    const int y0 = std::max(first, row * CELL_H), y1 = std::min(last, (row + 1) * CELL_H);
    for (int col = 0; col < TEXT_COLS; ++col) {
      const int cell = row * TEXT_COLS + col;
      // Wraps after 16,384 cells, the 32 KB from the text base to the end of video memory.
      const uint32_t cell_index = uint32_t(start + cell) & 0x3FFF;
      const uint16_t word = mem_->read16_linear(VGA_TEXT_BASE + cell_index * 2);
      const uint8_t ch = uint8_t(word), attr = uint8_t(word >> 8);
      uint8_t fg = attr & 15, bg = attr >> 4;
      bool hide = false;
      if (blink_enabled) {
        bg &= 7;
        hide = (attr & 0x80) && !blink_on;
      }
      const uint8_t fgi = text_colour_index(fg), bgi = text_colour_index(bg);
      // Copies the index into all 8 bytes, so the mask can pick foreground or background for 8
      // dots at once.
      const uint64_t fg_dots = fgi * 0x0101010101010101ull, bg_dots = bgi * 0x0101010101010101ull;
      // A cell is recorded when its top line is drawn; a write while the beam is lower in the cell
      // changes the remaining pixels but not this record.
      if (y0 == row * CELL_H) {
        cells[cell] = word;
        // Foreground in the low byte, background in the high one; a character blinked off has the
        // background in both.
        colours[cell] = uint16_t((hide ? bgi : fgi) | bgi << 8);
      }
      const bool is_cursor = cursor_on && start + cell == cursor;
      const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
      uint8_t* out = pixels + size_t(y0) * TEXT_WIDTH + col * CELL_W;
      for (int y = y0; y < y1; ++y, out += TEXT_WIDTH) {
        const int line = y - row * CELL_H;
        uint8_t bits = hide ? 0 : TEXT_FONT_8X16[ch][line];
        if (is_cursor && line >= cursor_first && line <= cursor_last) bits = 0xFF;
        uint64_t mask;
        std::memcpy(&mask, DOT_MASKS[bits].data(), 8);
        const uint64_t dots = (fg_dots & mask) | (bg_dots & ~mask);
        std::memcpy(out, &dots, 8);
        // The font has 8 dots and the cell 9. Line-drawing characters repeat their last dot here
        // so that horizontal lines join; others get background.
        out[8] = (line_graphics && (bits & 1)) || (is_cursor && bits == 0xFF) ? fgi : bgi;
      }
    }
  }
}

void Vga::copy_graphics_rows(int first, int last, uint16_t start, uint8_t* pixels) const {
  // The start address counts double words in the 256-colour mode.
  const uint32_t base = (uint32_t(start) * 4) & 0xFFFF;
  const uint8_t* vram = mem_->raw() + VGA_GRAPHICS_BASE;
  const uint32_t from = (base + uint32_t(first) * 320) & 0xFFFF;
  const uint32_t n = uint32_t(last - first) * 320;
  // The picture wraps at 64 KB. Start 3000h gives base C000h, so a full picture copies 16,384
  // bytes up to the end and 47,616 from the beginning. At most 64,000 bytes are asked for, so one
  // wrap is enough.
  const uint32_t before_wrap = std::min(n, 0x10000 - from);
  std::memcpy(pixels + size_t(first) * 320, vram + from, before_wrap);
  std::memcpy(pixels + size_t(first) * 320 + before_wrap, vram, n - before_wrap);
}

void Vga::describe(Frame& f, uint64_t number) const {
  f.number = number;
  f.time_ns = clock_->now();
  f.mode = mode_;
  const bool text = mode_ == VideoMode::TEXT_80X25;
  f.width = text ? TEXT_WIDTH : 320;
  f.height = text ? TEXT_ROWS * CELL_H : 200;
  const uint16_t cursor = uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
  const bool shown = text && !(crtc_[0x0A] & 0x20) && cursor < TEXT_COLS * TEXT_ROWS;
  f.cursor_col = shown ? cursor % TEXT_COLS : -1;
  f.cursor_row = shown ? cursor / TEXT_COLS : -1;
}

const Frame& Vga::retrace_frame() {
  Frame& f = *frame_;
  describe(f, frame_number_);
  const bool untouched = rows_taken_ == 0;
  const uint32_t base = (uint32_t(latched_start_) * 4) & 0xFFFF;
  // The view must not cross the 64 KB wrap, which allows a base up to 1536, a start address of
  // 384. These pixels are video memory itself, so later writes show through them.
  if (untouched && mode_ == VideoMode::GRAPHICS_320X200 && base + GRAPHICS_BYTES <= 0x10000) {
    // Nothing was written while the beam drew it: video memory as it stands.
    f.pixels = {mem_->raw() + VGA_GRAPHICS_BASE + base, GRAPHICS_BYTES};
    f.palette = shown_colours();
    f.row_palette = {};
    f.palettes = {};
    f.cells = f.cell_colours = {};
    return f;
  }
  take_rows(rows());
  f.pixels = picture_;
  // There is at least one palette here, since taking the first row adds one.
  f.palette = palettes_.front();
  const bool one_palette = palettes_.size() == 1;
  f.row_palette =
      one_palette ? std::span<const uint16_t>{} : std::span<const uint16_t>(row_palette_);
  f.palettes = one_palette ? std::span<const Palette>{} : std::span<const Palette>(palettes_);
  f.cells = cells_;
  f.cell_colours = cell_colours_;
  return f;
}

// Uses the present start address rather than the latched one, and takes no rows, so it can be
// called in mid-picture.
const Frame& Vga::build_frame() {
  Frame& f = *snapshot_;
  describe(f, frame_number_);
  f.palette = shown_colours();
  f.row_palette = {};
  f.palettes = {};
  const uint16_t start = start_address();
  if (mode_ == VideoMode::TEXT_80X25) {
    snapshot_pixels_.resize(size_t(TEXT_WIDTH) * 400);
    snapshot_cells_.resize(TEXT_COLS * TEXT_ROWS);
    snapshot_colours_.resize(TEXT_COLS * TEXT_ROWS);
    draw_text_lines(0, 400, frame_number_, start, snapshot_pixels_.data(), snapshot_cells_.data(),
                    snapshot_colours_.data());
    f.pixels = snapshot_pixels_;
    f.cells = snapshot_cells_;
    f.cell_colours = snapshot_colours_;
  } else {
    snapshot_pixels_.resize(GRAPHICS_BYTES);
    copy_graphics_rows(0, 200, start, snapshot_pixels_.data());
    f.pixels = snapshot_pixels_;
    f.cells = f.cell_colours = {};
  }
  return f;
}

}  // namespace pc
