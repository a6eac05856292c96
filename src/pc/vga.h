// VGA: modes 03h (80 x 25 text at B800, 9 x 16 cells) and 13h (320 x 200,
// 256 colours, linear at A000), as the program and its driver use them.
//
//   3C0h      attribute controller: index/data flip-flop (reset by reading
//             3DAh); index bit 5 (palette address source) clear blanks the
//             screen, as on the chip. Registers 00h-0Fh palette, 10h mode
//             control, 11h overscan, 12h plane enable, 13h panning, 14h colour select.
//   3C1h      attribute data read.   3C2h/3CCh misc output write/read.
//   3C4h/5h   sequencer index/data (kept, no effect).
//   3C6h      pel mask, ANDed with every index before the DAC.
//   3C7h      write: DAC read index; read: DAC state (3 after a read index, 0 after a write index).
//   3C8h      DAC write index (read back as written).
//   3C9h      DAC data: red, green, blue, 6 bits each, auto-increment after blue.
//   3CEh/Fh   graphics controller index/data (kept, no effect).
//   3D4h/5h   CRTC index/data: 0Ah/0Bh cursor shape, 0Ch/0Dh start address,
//             0Eh/0Fh cursor location; others kept.
//   3DAh      input status 1: bit 0 display disabled (blanking), bit 3 vertical
//             retrace, from the clock; reading resets the attribute flip-flop.
//
// Timing: 25.175 MHz dot clock, 800 x 449 dots a frame (70.086 Hz), 400
// visible lines, vertical retrace from line 412 to 414. At the start of every
// retrace the host is handed a Frame.
//
// Frames line by line: the beam reads each row of the picture at its own
// time (a row of the 256-colour mode is two scan lines, of text one), so a
// frame shows each row as it stood when the beam began it. While the machine
// composes (its host watches), every write that can change the picture
// (video memory through the bus, DAC, pel mask, attribute controller, CRTC)
// first takes the rows the beam has passed; rows nothing was written over
// are taken at the retrace, so a picture drawn outside the display costs
// nothing more. A palette change during display shows from the next row
// down; the start address is latched at the retrace, for the next frame.
//
// Text: attribute low nibble foreground, high nibble background (bit 7 blinks
// when mode control bit 3 is set: 32 frames on, 32 off); colour c goes through
// attribute palette register c and colour select to a DAC entry, so fading
// the DAC fades the text. The cursor blinks every 16 frames.
//
// Inaccuracies: no planar modes, no latches or write modes of the chip; the
// sequencer and graphics controller have no effect; 9th-column line-graphics
// duplication is applied to C0h-DFh always; no overscan border in frames;
// the 256-colour mode's power-on DAC is our own table of the same plan (16
// colours, a grey ramp, hue circles), not a copy of a video BIOS's; both modes
// keep the 70.086 Hz timing of the 256-colour mode; a row is taken whole at
// the instant the beam begins it (a write during its own scan shows in the
// next frame); a mode set restarts the frame being shown in the new mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/frame.h"
#include "pc/io_bus.h"
#include "pc/memory.h"
#include "pc/wiring.h"

namespace pc {

inline constexpr uint32_t VGA_GRAPHICS_BASE = 0xA0000;
inline constexpr uint32_t VGA_TEXT_BASE = 0xB8000;
inline constexpr uint32_t VGA_MEMORY_END = 0xC0000;
inline constexpr uint64_t VGA_DOT_HZ = 25'175'000;
inline constexpr uint64_t VGA_DOTS_PER_LINE = 800;
inline constexpr uint64_t VGA_LINES_PER_FRAME = 449;
inline constexpr uint64_t VGA_RETRACE_START_LINE = 412;
inline constexpr uint64_t VGA_RETRACE_END_LINE = 414;

// Emulated time at which dot d of the video timing begins (rounded up).
uint64_t vga_time_of_dot(uint64_t dot);
uint64_t vga_dots_at(uint64_t ns);
// From one retrace to the next (rounded up).
uint64_t vga_frame_ns();

class Vga : public IoDevice {
 public:
  Vga(Memory& mem, Clock& clock);

  // What int 10h AH=00h does to the chip: registers and DAC of the mode.
  void set_mode(VideoMode mode);
  VideoMode mode() const { return mode_; }
  // When the mode was last set (power-on's text mode: 0): where a scene's own pictures begin.
  uint64_t mode_set_ns() const { return mode_set_ns_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  // The DAC's data port takes strings at once while no row of the picture
  // ends and no event comes between the accesses.
  size_t out8_string(uint16_t port, std::span<const uint8_t> bytes, uint64_t step_ns) override;
  size_t in8_string(uint16_t port, std::span<uint8_t> bytes, uint64_t step_ns) override;

  // Direct state, for the video BIOS and tests.
  // The DAC's 6-bit entries; written through here, they count as a palette
  // write at this moment.
  std::array<uint8_t, 768>& dac() {
    before_write();
    palette_changed_ = colours_stale_ = true;
    return dac_;
  }
  uint8_t attribute(uint8_t index) const { return attr_[index & 0x1F]; }
  void set_attribute(uint8_t index, uint8_t value);
  uint8_t crtc(uint8_t index) const { return crtc_[index & 0x1F]; }
  void set_crtc(uint8_t index, uint8_t value);
  uint8_t pel_mask() const { return pel_mask_; }
  bool in_retrace() const;
  bool blanked() const { return !(attr_index_ & 0x20); }

  // Whether writes take the rows the beam has passed (frames line by line);
  // off, a frame is the screen as it stands at the retrace.
  void set_composing(bool on);
  // Before anything that can change the picture: takes the rows passed.
  void before_write() {
    if (clock_->now() > next_row_ns_) take_passed_rows();
  }
  // Nanoseconds until the beam begins its next row (block transfers are
  // split there, so the beam meets them part written); above 0.
  uint64_t time_to_next_row();

  // Runs at the start of every vertical retrace (the machine hands the host its frame).
  void set_retrace_hook(std::function<void()> hook) { retrace_hook_ = std::move(hook); }
  // In the retrace hook: the frame just shown, completed with the rows not yet taken.
  const Frame& retrace_frame();
  // The whole screen as it stands now (after the program ends; tests).
  const Frame& build_frame();
  uint64_t frames() const { return frame_number_; }

 private:
  void on_retrace(uint64_t due);
  void write_dac_data(std::span<const uint8_t> values);
  void read_dac_data(std::span<uint8_t> values);
  // How many of n accesses, one every step_ns from now, end before the
  // clock's next event and at or before `until`.
  size_t quiet_accesses(size_t n, uint64_t step_ns, uint64_t until) const;
  void schedule_next_retrace();
  void begin_picture();
  void take_passed_rows();
  void take_rows(int end);
  int rows() const { return mode_ == VideoMode::TEXT_80X25 ? 400 : 200; }
  uint64_t row_dot(int row) const;
  // The DAC as 8-bit colours through the pel mask, black while blanked.
  const Palette& shown_colours();
  uint16_t start_address() const { return uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  // Rows [first, last) of the picture into pixels (the whole picture's
  // buffer), as the registers and memory stand now.
  void draw_text_lines(int first, int last, uint64_t number, uint16_t start, uint8_t* pixels,
                       uint16_t* cells, uint16_t* colours) const;
  void copy_graphics_rows(int first, int last, uint16_t start, uint8_t* pixels) const;
  // Fills in what every frame carries besides its pixels and palettes.
  void describe(Frame& f, uint64_t number) const;
  uint8_t text_colour_index(uint8_t colour) const;

  Link<Memory> mem_;
  Link<Clock> clock_;
  Wired<std::function<void()>> retrace_hook_;
  VideoMode mode_ = VideoMode::TEXT_80X25;
  uint64_t mode_set_ns_ = 0;
  std::array<uint8_t, 768> dac_{};
  uint8_t dac_write_index_ = 0, dac_read_index_ = 0, dac_write_comp_ = 0, dac_read_comp_ = 0;
  uint8_t dac_state_ = 0;
  std::array<uint8_t, 32> attr_{};
  uint8_t attr_index_ = 0x20;
  bool attr_flip_data_ = false;
  std::array<uint8_t, 32> crtc_{};
  uint8_t crtc_index_ = 0;
  std::array<uint8_t, 8> seq_{};
  uint8_t seq_index_ = 0;
  std::array<uint8_t, 16> gc_{};
  uint8_t gc_index_ = 0;
  uint8_t misc_ = 0x63;
  uint8_t pel_mask_ = 0xFF;
  uint64_t frame_number_ = 0;

  // The picture the beam is drawing: it began at picture_dot_; rows below
  // rows_taken_ are in picture_ as the beam found them.
  bool composing_ = false;
  uint64_t picture_dot_ = 0;
  uint64_t picture_number_ = 1;
  uint16_t latched_start_ = 0;
  int rows_taken_ = 0;
  uint64_t next_row_ns_ = NEVER;  // when the beam begins row rows_taken_, while composing
  bool palette_changed_ = true;   // since the last palette in palettes_
  Palette colours_{};             // the DAC through the pel mask, kept up to date by its writes
  bool colours_stale_ = true;
  uint64_t next_row_boundary_ns_ = 0;  // time_to_next_row's last answer, as a time
  std::vector<uint8_t> picture_;
  std::vector<uint16_t> cells_, cell_colours_, row_palette_;
  std::vector<Palette> palettes_;
  Wired<Frame> frame_;  // views into the buffers above, rebuilt at each retrace

  // build_frame's own, so that it never disturbs the picture being composed.
  Wired<Frame> snapshot_;
  std::vector<uint8_t> snapshot_pixels_;
  std::vector<uint16_t> snapshot_cells_, snapshot_colours_;
};

}  // namespace pc
