// The terminal control sequences the terminal outputs send.
#pragma once

#include <cstdint>
#include <string>

namespace host {

inline void append_number(std::string& out, unsigned v) {
  char digits[10];
  int n = 0;
  do digits[n++] = char('0' + v % 10);
  while ((v /= 10) != 0);
  while (n) out += digits[--n];
}

// ESC [ kind ; 2 ; r ; g ; b m  (kind 38 foreground, 48 background), c 0xRRGGBB.
inline void append_colour(std::string& out, const char* kind, uint32_t c) {
  out += "\x1b[";
  out += kind;
  out += ";2;";
  append_number(out, c >> 16);
  out += ';';
  append_number(out, (c >> 8) & 0xFF);
  out += ';';
  append_number(out, c & 0xFF);
  out += 'm';
}

// ESC [ row ; col H, both counted from 1.
inline void append_move(std::string& out, int row, int col) {
  out += "\x1b[";
  append_number(out, unsigned(row));
  out += ';';
  append_number(out, unsigned(col));
  out += 'H';
}

}  // namespace host
