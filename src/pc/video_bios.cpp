#include "pc/video_bios.h"

#include "pc/machine.h"
#include "pc/ports.h"

namespace pc {

namespace {
constexpr FarPtr INT10_ENTRY{0x0100, VIDEO_BIOS_SEGMENT};
constexpr int COLS = 80, ROWS = 25;
}  // namespace

void VideoBios::install() {
  Routines::write_stub(m_->mem.span(INT10_ENTRY, STUB_SIZE),
                       m_->routines.add([this](Regs& r, std::span<const uint16_t>) { service(r); }),
                       StubReturn::IRET);
  m_->mem.write_far({0x10 * 4, 0}, INT10_ENTRY);
  // The machine comes up in text mode with a clear screen, as after the POST.
  m_->vga.set_mode(VideoMode::TEXT_80X25);
  Memory& mem = m_->mem;
  for (uint32_t i = 0; i < COLS * ROWS; ++i) mem.write16_linear(VGA_TEXT_BASE + i * 2, 0x0720);
  mem.write8(BDA_VIDEO_MODE, 0x03);
  mem.write16(BDA_COLUMNS, COLS);
  mem.write16(BDA_CRTC_PORT, port::VGA_CRTC_INDEX);
  mem.write8(BDA_ROWS, ROWS - 1);
  mem.write16(BDA_CHAR_HEIGHT, 16);
  mem.write16(BDA_CURSOR_SHAPE, 0x0D0E);
  set_cursor(0, 0);
}

void VideoBios::service(Regs& r) {
  m_->cpu.spend_ns(m_->profile().bios_call_ns);
  Memory& mem = m_->mem;
  const uint16_t pos = mem.read16(BDA_CURSOR_POS);
  const int col = pos & 0xFF, row = pos >> 8;
  const bool text = m_->vga.mode() == VideoMode::TEXT_80X25;
  switch (r.ah()) {
    case 0x00: set_mode(r.al()); break;            // set mode AL
    case 0x01: set_cursor_shape(r); break;         // cursor shape CH, CL
    case 0x02: set_cursor(r.dl(), r.dh()); break;  // cursor to row DH, column DL
    case 0x03:                                     // cursor position into DX, shape into CX
      r.dx = pos;
      r.cx = mem.read16(BDA_CURSOR_SHAPE);
      break;
    case 0x06:  // scroll the window up AL lines
    case 0x07:  // scroll the window down AL lines
      scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08:  // character and attribute at the cursor into AX
      if (text) r.ax = mem.read16_linear(VGA_TEXT_BASE + uint32_t(row * COLS + col) * 2);
      break;
    case 0x09:  // character AL with attribute BL, CX times
    case 0x0A:  // character AL, CX times
      if (text) write_chars(r, col, row);
      break;
    case 0x0E: teletype(r.al()); break;  // teletype AL
    case 0x0F:                           // mode into AL, columns into AH, page into BH
      r.set_al(mem.read8(BDA_VIDEO_MODE));
      r.set_ah(uint8_t(mem.read16(BDA_COLUMNS)));
      r.set_bh(0);
      break;
    case 0x10: palette_service(r); break;  // palette functions by AL
    case 0x1A:                             // AL=00h display combination: VGA with a colour display
      if (r.al() == 0x00) r.set_al(0x1A), r.bx = 0x0008;
      break;
    default: break;
  }
}

void VideoBios::set_cursor_shape(Regs& r) {
  m_->mem.write16(BDA_CURSOR_SHAPE, r.cx);
  m_->io.out8(port::VGA_CRTC_INDEX, 0x0A), m_->io.out8(port::VGA_CRTC_DATA, r.ch());
  m_->io.out8(port::VGA_CRTC_INDEX, 0x0B), m_->io.out8(port::VGA_CRTC_DATA, r.cl());
}

void VideoBios::write_chars(const Regs& r, int col, int row) {
  for (uint32_t i = 0; i < r.cx && row * COLS + col + i < uint32_t(COLS * ROWS); ++i) {
    const uint32_t a = VGA_TEXT_BASE + (uint32_t(row * COLS + col) + i) * 2;
    m_->video.write8(a, r.al());
    if (r.ah() == 0x09) m_->video.write8(a + 1, r.bl());
  }
}

void VideoBios::palette_service(Regs& r) {
  Memory& mem = m_->mem;
  switch (r.al()) {
    case 0x00:  // attribute register BL to BH
      m_->io.in8(port::VGA_INPUT_STATUS);
      m_->io.out8(port::VGA_ATTRIBUTE, r.bl() & 0x1F), m_->io.out8(port::VGA_ATTRIBUTE, r.bh());
      m_->io.out8(port::VGA_ATTRIBUTE, port::ATTRIBUTE_DISPLAY_ON);
      break;
    case 0x01:  // overscan colour BH
      m_->io.in8(port::VGA_INPUT_STATUS);
      m_->io.out8(port::VGA_ATTRIBUTE, 0x11), m_->io.out8(port::VGA_ATTRIBUTE, r.bh());
      m_->io.out8(port::VGA_ATTRIBUTE, port::ATTRIBUTE_DISPLAY_ON);
      break;
    case 0x02: {  // all sixteen palette registers and the overscan from ES:DX
      const uint32_t table = FarPtr{r.dx, r.es}.linear();
      m_->io.in8(port::VGA_INPUT_STATUS);
      for (uint8_t i = 0; i < 17; ++i)
        m_->io.out8(port::VGA_ATTRIBUTE, i),
            m_->io.out8(port::VGA_ATTRIBUTE, mem.read8_linear(table + i));
      m_->io.out8(port::VGA_ATTRIBUTE, port::ATTRIBUTE_DISPLAY_ON);
      break;
    }
    case 0x07:  // attribute register BL into BH
      m_->io.in8(port::VGA_INPUT_STATUS);
      m_->io.out8(port::VGA_ATTRIBUTE, r.bl() & 0x1F);
      r.set_bh(m_->io.in8(port::VGA_ATTRIBUTE_READ));
      m_->io.in8(port::VGA_INPUT_STATUS);
      m_->io.out8(port::VGA_ATTRIBUTE, port::ATTRIBUTE_DISPLAY_ON);
      break;
    case 0x10:  // DAC entry BX to DH, CH, CL
      m_->io.out8(port::VGA_DAC_WRITE_INDEX, r.bl());
      m_->io.out8(port::VGA_DAC_DATA, r.dh()), m_->io.out8(port::VGA_DAC_DATA, r.ch());
      m_->io.out8(port::VGA_DAC_DATA, r.cl());
      break;
    case 0x12:  // CX entries from BX, from ES:DX
      dac_write(r.bx, r.cx, FarPtr{r.dx, r.es}.linear());
      break;
    case 0x15:  // DAC entry BX into DH, CH, CL
      m_->io.out8(port::VGA_DAC_READ_INDEX, r.bl());
      r.set_dh(m_->io.in8(port::VGA_DAC_DATA)), r.set_ch(m_->io.in8(port::VGA_DAC_DATA));
      r.set_cl(m_->io.in8(port::VGA_DAC_DATA));
      break;
    case 0x17:  // CX entries from BX, into ES:DX
      dac_read(r.bx, r.cx, FarPtr{r.dx, r.es}.linear());
      break;
    default: break;
  }
}

void VideoBios::set_mode(uint8_t al) {
  const uint8_t mode = al & 0x7F;
  const bool keep_memory = al & 0x80;
  if (mode != 0x03 && mode != 0x13) return;  // the only modes this adapter is set up for
  Memory& mem = m_->mem;
  m_->vga.set_mode(VideoMode(mode));
  if (!keep_memory) m_->dos.screen_cleared();
  if (mode == 0x13) {
    if (!keep_memory) m_->video.fill(VGA_GRAPHICS_BASE, 0, 0x10000);
    mem.write16(BDA_COLUMNS, 40);
  } else {
    if (!keep_memory)
      for (uint32_t i = 0; i < COLS * ROWS; ++i) m_->video.write16(VGA_TEXT_BASE + i * 2, 0x0720);
    mem.write16(BDA_COLUMNS, COLS);
  }
  mem.write8(BDA_VIDEO_MODE, mode);
  mem.write8(BDA_ROWS, ROWS - 1);
  mem.write16(BDA_CRTC_PORT, port::VGA_CRTC_INDEX);
  mem.write16(BDA_CURSOR_SHAPE, mode == 0x03 ? 0x0D0E : 0x2000);
  set_cursor(0, 0);
}

void VideoBios::set_cursor(int col, int row) {
  m_->mem.write16(BDA_CURSOR_POS, uint16_t(row << 8 | col));
  sync_cursor();
}

void VideoBios::sync_cursor() {
  const uint16_t pos = m_->mem.read16(BDA_CURSOR_POS);
  const uint16_t cell = uint16_t((pos >> 8) * COLS + (pos & 0xFF));
  m_->vga.set_crtc(0x0E, uint8_t(cell >> 8));
  m_->vga.set_crtc(0x0F, uint8_t(cell));
}

void VideoBios::scroll(bool up, uint8_t lines, uint8_t attr, int top, int left, int bottom,
                       int right) {
  if (m_->vga.mode() != VideoMode::TEXT_80X25) return;
  bottom = bottom < ROWS ? bottom : ROWS - 1;
  right = right < COLS ? right : COLS - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  auto cell = [](int r, int c) { return VGA_TEXT_BASE + uint32_t(r * COLS + c) * 2; };
  for (int i = 0; i < height; ++i) {
    const int dst = up ? top + i : bottom - i;
    const int src = up ? dst + lines : dst - lines;
    const bool blank = up ? src > bottom : src < top;
    for (int c = left; c <= right; ++c) {
      const uint16_t w = blank ? uint16_t(attr << 8 | ' ') : m_->video.read16(cell(src, c));
      m_->video.write16(cell(dst, c), w);
    }
  }
}

void VideoBios::teletype(uint8_t ch) {
  Memory& mem = m_->mem;
  const uint16_t pos = mem.read16(BDA_CURSOR_POS);
  int col = pos & 0xFF, row = pos >> 8;
  const bool text = m_->vga.mode() == VideoMode::TEXT_80X25;
  const int cols = mem.read16(BDA_COLUMNS);
  switch (ch) {
    case 0x07: return;  // bell: no speaker
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
      if (text) m_->video.write8(VGA_TEXT_BASE + uint32_t(row * COLS + col) * 2, ch);
      if (++col >= cols) col = 0, ++row;
      break;
  }
  if (row >= ROWS) {
    // The new line takes the attribute of the cell under the cursor.
    const uint8_t attr =
        text ? mem.read8_linear(VGA_TEXT_BASE + uint32_t((ROWS - 1) * COLS + col) * 2 + 1) : 0;
    scroll(true, 1, attr, 0, 0, ROWS - 1, COLS - 1);
    row = ROWS - 1;
  }
  set_cursor(col, row);
}

void VideoBios::dac_write(uint16_t first, uint16_t count, uint32_t table) {
  m_->io.out8(port::VGA_DAC_WRITE_INDEX, uint8_t(first));
  // A table within memory goes as one string (rep outsb); one past its end
  // byte by byte, each byte beyond it a fault.
  if (table + uint64_t(count) * 3 <= MEMORY_SIZE)
    return m_->io.out8_string(port::VGA_DAC_DATA, {m_->mem.raw() + table, uint32_t(count) * 3});
  for (uint32_t i = 0; i < uint32_t(count) * 3; ++i)
    m_->io.out8(port::VGA_DAC_DATA, m_->mem.read8_linear(table + i));
}

void VideoBios::dac_read(uint16_t first, uint16_t count, uint32_t table) {
  m_->io.out8(port::VGA_DAC_READ_INDEX, uint8_t(first));
  if (table + uint64_t(count) * 3 <= MEMORY_SIZE)
    return m_->io.in8_string(port::VGA_DAC_DATA, {m_->mem.raw() + table, uint32_t(count) * 3});
  for (uint32_t i = 0; i < uint32_t(count) * 3; ++i)
    m_->mem.write8_linear(table + i, m_->io.in8(port::VGA_DAC_DATA));
}

}  // namespace pc
