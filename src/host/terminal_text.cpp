/*
 * Turns the frame's text cells into glyphs with two colour codes each and sends those that differ
 * from shown_. configure centres the grid and forgets what was shown; the next render clears the
 * terminal once, and later ones send only differences. The glyphs come from a table of 256 UTF-8
 * strings made on first use.
 */
#include "host/terminal_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>

namespace host {

namespace {

constexpr int COLS = 80, ROWS = 25, CELL_H = 16;

// The glyphs of the control codes 00h-1Fh and of 7Fh, which iconv maps to
// controls: what the VGA's character set draws for them.
constexpr char32_t CONTROL_GLYPHS[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t HOUSE = U'\u2302';

// Handles code points below 10000h, enough for the glyphs above: U+2665 gives E2 99 A5.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// 80h-FFh through the C library's converter for code page 437.
std::array<std::string, 256> make_table() {
  std::array<std::string, 256> table;
  for (int c = 0; c < 0x80; ++c)
    table[size_t(c)] = utf8(c < 0x20 ? CONTROL_GLYPHS[c] : c == 0x7F ? HOUSE : char32_t(c));
  iconv_t cd = iconv_open("UTF-8", "CP437");
  for (int c = 0x80; c < 0x100; ++c) {
    char in = char(c), out[8];
    char *inp = &in, *outp = out;
    size_t in_left = 1, out_left = sizeof out;
    // The descriptor is tested first: when the converter could not be opened, iconv is not called
    // and 80h-FFh become "?".
    const bool ok = cd != iconv_t(-1) && iconv(cd, &inp, &in_left, &outp, &out_left) != size_t(-1);
    table[size_t(c)] = ok ? std::string(out, size_t(outp - out)) : "?";
  }
  if (cd != iconv_t(-1)) iconv_close(cd);
  return table;
}

uint32_t rgb(pc::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

std::string cp437_utf8(uint8_t ch) {
  static const std::array<std::string, 256> table = make_table();
  return table[ch];
}

void TerminalText::configure(int cols, int rows) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  left_ = std::max(0, (cols_ - COLS) / 2);
  top_ = std::max(0, (rows_ - ROWS) / 2);
  // A default Shown has ch FFFFh, which no 8-bit character equals, so the next render sends each
  // cell that fits the area.
  shown_.assign(size_t(COLS) * ROWS, Shown{});
  cleared_ = false;
}

void TerminalText::render(const pc::Frame& frame, TerminalPen& pen, std::string& out) {
  if (frame.cells.size() < size_t(COLS) * ROWS || frame.cell_colours.size() < frame.cells.size())
    return;
  if (!cleared_) {
    pen.clear(out, cols_);
    cleared_ = true;
  }
  // A smaller area cuts the grid at the right and bottom: 60 x 20 shows the first 60 columns of
  // the first 20 rows.
  for (int row = 0; row < ROWS && top_ + row < rows_; ++row) {
    // A cell's colours are those of its first scan line.
    const pc::Palette& palette = frame.palette_of_row(row * CELL_H);
    for (int col = 0; col < COLS && left_ + col < cols_; ++col) {
      const size_t i = size_t(row) * COLS + size_t(col);
      const uint16_t colours = frame.cell_colours[i];
      // The low byte picks the foreground and the high byte the background: 0107h is entry 7 on
      // entry 1.
      Shown cell{uint8_t(frame.cells[i]), colour_code(rgb(palette[colours & 0xFF]), pen.depth()),
                 colour_code(rgb(palette[colours >> 8]), pen.depth())};
      // A blank shows its background only: whatever its character and foreground.
      const bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF || cell.fg == cell.bg;
      // Blanks on the same background now compare equal, so a change of their character or
      // foreground sends nothing.
      if (blank) cell.ch = ' ', cell.fg = cell.bg;
      if (shown_[i] == cell) continue;
      shown_[i] = cell;
      pen.move(out, top_ + row, left_ + col);
      pen.colour(out, blank ? TerminalPen::ANY : cell.fg, cell.bg);
      pen.put(out, blank ? " " : cp437_utf8(uint8_t(cell.ch)));
    }
  }
}

}  // namespace host
