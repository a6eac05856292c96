/*
 * Plays a byte stream into a grid of cells, so that two streams can be compared by the screen they
 * leave. The feeding loop cuts the input into control codes, carriage returns and glyphs; cursor
 * position, colours and the pending wrap carry over from one call to the next, but half a code
 * does not. Glyphs are normalised as they are stored, which lets cell equality stand for looking
 * the same. Anything unsupported is reported as a test failure.
 */
#include "terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>

namespace hosttest {

namespace {

// An empty item counts as 0, since v keeps its start value when nothing parses: ";5" gives 0 and
// 5.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> out;
  while (!parameters.empty()) {
    const size_t semi = parameters.find(';');
    const std::string_view item = parameters.substr(0, semi);
    int v = 0;
    std::from_chars(item.data(), item.data() + item.size(), v);
    out.push_back(v);
    if (semi == std::string_view::npos) break;
    parameters.remove_prefix(semi + 1);
  }
  return out;
}

constexpr char UPPER[] = "\xE2\x96\x80", LOWER[] = "\xE2\x96\x84", FULL[] = "\xE2\x96\x88";

// A cell as it looks: blocks and blanks as their upper and lower colours,
// a blank or full cell as a blank of its one colour.
ScreenCell seen(std::string glyph, const std::string& fg, const std::string& bg) {
  // Other glyphs keep both colours, as their shape shows the two.
  if (glyph != " " && glyph != UPPER && glyph != LOWER && glyph != FULL)
    return {std::move(glyph), fg, bg};
  const std::string& upper = glyph == UPPER || glyph == FULL ? fg : bg;
  const std::string& lower = glyph == LOWER || glyph == FULL ? fg : bg;
  // With equal halves the glyph no longer matters: a full block in red and a blank on red both
  // become a blank with background red.
  if (upper == lower) return {" ", "", upper};
  return {UPPER, upper, lower};
}

}  // namespace

std::string TerminalScreen::text(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < std::min(cols_, col + count); ++c) out += at(row, c).glyph;
  return out;
}

void TerminalScreen::feed(std::string_view in) {
  while (!in.empty()) {
    const unsigned char b = in[0];
    if (b == 0x1B && in.size() >= 2 && in[1] == '[') {
      size_t end = 2;
      while (end < in.size() && !(in[end] >= 0x40 && in[end] <= 0x7E)) ++end;
      // A failed assertion returns from here, leaving the rest of the input unplayed.
      ASSERT_LT(end, in.size()) << "an unfinished code";
      control(in.substr(2, end - 2), in[end]);
      in.remove_prefix(end + 1);
    } else if (b == '\r') {
      col_ = 0, wrap_pending_ = false;
      in.remove_prefix(1);
    } else if (b == 0x18) {  // CAN: nothing to cancel between whole codes
      in.remove_prefix(1);
    } else {
      ASSERT_GE(b, 0x20) << "control byte " << int(b);
      // The lead byte gives the length of the UTF-8 sequence, so a three-byte half block fills one
      // cell.
      const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      put(std::string(in.substr(0, n)));
      in.remove_prefix(std::min(n, in.size()));
    }
  }
}

void TerminalScreen::put(std::string glyph) {
  // The wrap waits for the next glyph, so filling the bottom right cell moves nothing. There is no
  // scrolling: a wrap on the last row stays on it.
  if (wrap_pending_) {
    col_ = 0, row_ = std::min(row_ + 1, rows_ - 1), wrap_pending_ = false;
  }
  cells_[size_t(row_) * cols_ + col_] = seen(std::move(glyph), fg_, bg_);
  if (col_ + 1 < cols_) ++col_;
  else wrap_pending_ = true;
}

void TerminalScreen::control(std::string_view p, char f) {
  if (p.starts_with('?')) {
    if (p == "?2026") in_update_ = f == 'h';
    else EXPECT_TRUE(p == "?1049" || p == "?25") << "private mode " << p;
    return;
  }
  const std::vector<int> n = numbers(p);
  // A missing or zero count moves by one, but erase needs the number as sent.
  const int first = n.empty() ? 0 : n[0], count = std::max(1, first);
  wrap_pending_ = false;
  switch (f) {
    case 'm': return colours(p);
    case 'H':
      // Positions on the wire start at 1: "21;41" becomes row 20, column 40, and a lone "5" row 4,
      // column 0.
      row_ = std::clamp(count - 1, 0, rows_ - 1);
      col_ = std::clamp((n.size() > 1 ? std::max(1, n[1]) : 1) - 1, 0, cols_ - 1);
      return;
    case 'A': row_ = std::max(0, row_ - count); return;
    case 'B': row_ = std::min(rows_ - 1, row_ + count); return;
    case 'C': col_ = std::min(cols_ - 1, col_ + count); return;
    case 'D': col_ = std::max(0, col_ - count); return;
    case 'G': col_ = std::clamp(count - 1, 0, cols_ - 1); return;
    case 'J':
      EXPECT_EQ(first, 2) << "erase " << p;
      // Erased cells take the background in force, so a colour reset has to come before the erase
      // to get the terminal's own.
      std::fill(cells_.begin(), cells_.end(), seen(" ", fg_, bg_));
      return;
    default: ADD_FAILURE() << "unknown code " << p << f;
  }
}

void TerminalScreen::colours(std::string_view p) {
  const std::vector<int> n = numbers(p);
  if (n.empty()) fg_.clear(), bg_.clear();
  for (size_t i = 0; i < n.size(); ++i) {
    const int v = n[i];
    if (v == 0) {
      fg_.clear(), bg_.clear();
    } else if (v == 38 || v == 48) {
      std::string& target = v == 38 ? fg_ : bg_;
      ASSERT_LT(i + 1, n.size()) << p;
      // Counts the numbers after 38 or 48: "38;5;196" has two, stored as "5;196", and "38;2;R;G;B"
      // has four.
      const size_t args = n[i + 1] == 2 ? 4 : 2;
      ASSERT_LE(i + args, n.size() - 1) << p;
      target.clear();
      for (size_t k = 1; k <= args; ++k) target += (k > 1 ? ";" : "") + std::to_string(n[i + k]);
      i += args;
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      // Bright codes follow the eight plain ones: 91 is stored as "9", 34 as "4".
      fg_ = std::to_string(v >= 90 ? v - 90 + 8 : v - 30);
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
      bg_ = std::to_string(v >= 100 ? v - 100 + 8 : v - 40);
    } else {
      ADD_FAILURE() << "colour code " << v << " in " << p;
    }
  }
}

}  // namespace hosttest
