// The video BIOS (int 10h), talking to the VGA through its ports and video
// memory like the ROM does.
//
//   AH=00h set mode (AL 03h or 13h; bit 7 keeps video memory)   01h cursor shape
//   02h/03h set/get cursor (page 0)   06h/07h scroll window up/down
//   08h read char+attr   09h/0Ah write char(+attr) CX times   0Eh teletype
//   0Fh get mode (AL mode, AH columns, BH page)
//   10h: AL=00h set attribute register BL to BH, 01h overscan BH, 02h all
//        (ES:DX, 17 bytes), 07h read register BL into BH, 10h set DAC entry BX
//        (DH red, CH green, CL blue), 12h set CX entries from BX (ES:DX),
//        15h read entry BX, 17h read CX entries from BX into ES:DX
//   1Ah AL=00h display combination: AL 1Ah, BX 0008h (VGA, colour)
//
// Inaccuracies: teletype in mode 13h moves the cursor but draws no glyphs;
// pages other than 0 are not kept.
#pragma once

#include "pc/regs.h"
#include "pc/wiring.h"

namespace pc {

class Machine;

class VideoBios {
 public:
  explicit VideoBios(Machine& machine) : m_(machine) {}
  void install();
  void service(Regs& r);

 private:
  void set_mode(uint8_t al);
  void set_cursor_shape(Regs& r);
  void write_chars(const Regs& r, int col, int row);
  void palette_service(Regs& r);
  void teletype(uint8_t ch);
  void scroll(bool up, uint8_t lines, uint8_t attr, int top, int left, int bottom, int right);
  void set_cursor(int col, int row);
  void sync_cursor();
  void dac_write(uint16_t first, uint16_t count, uint32_t table_linear);
  void dac_read(uint16_t first, uint16_t count, uint32_t table_linear);

  Link<Machine> m_;
};

}  // namespace pc
