// The routines of "vga.drv", mode 0: 320 x 200 with 256 colours, the screen
// one linear array of 64000 bytes at A000:0000 (VGA mode 13h).
//
//   init / leave      int 10h AH=00h (13h in, the given text mode out); init
//                     answers AX 1, DX the CRTC base 3D4h, BX the mode it found
//   palette           DAC ports 3C8h/3C7h and 3C9h, 768 bytes
//   attributes        attribute controller 3C0h/3C1h: bytes 0-15 palette
//                     registers 00h-0Fh, byte 16 overscan (11h), byte 17
//                     colour select (14h); the background colour is the overscan
//   drawing           the video bus: string moves and stores for runs, one
//                     access per pixel where a write mode tests or reads it
//   bitmaps           reached through the block_map far routine given to init,
//                     one mapping per row, so expanded-memory bitmaps work
//
// Each call charges the cycles of a far call and its prologue; the work
// itself pays the bus and port costs, plus cycles where a loop tests pixels.
//
// The drawing routines give the same pixels as the library's bitmap routines
// on a bitmap of the screen's size. Scrolls leave the uncovered strip as it
// was; a count not below the extent moves nothing. A blit with a write mode
// that needs parameters (none come with it) copies; the transfer from the
// screen to a bitmap always copies.
//
// Inaccuracies: the library's arguments are trusted as a real driver trusts
// them (they are range-checked before the call); an access outside video
// memory is a machine fault, never a host one.
#include "drivers/vga/vga_driver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "drivers/video_driver_contract.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace drivers {
namespace {

constexpr uint32_t SCREEN = pc::VGA_GRAPHICS_BASE;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr uint32_t SCREEN_BYTES = WIDTH * HEIGHT;
constexpr uint16_t CRTC_PORT = pc::port::VGA_CRTC_INDEX;
constexpr uint16_t PALETTE_BYTES = 768;
constexpr uint16_t ATTRIBUTE_BYTES = 18;
constexpr uint8_t MODE_320X200 = 0x13;

using pc::port::ATTRIBUTE_DISPLAY_ON;
constexpr uint8_t ATTRIBUTE_OVERSCAN = 0x11;
constexpr uint8_t ATTRIBUTE_COLOUR_SELECT = 0x14;

// The library's codes, as its calls pass them.
enum : uint16_t {
  COPY = 768,
  AND = 769,
  OR = 770,
  XOR = 771,
  TRANSPARENT = 772,
  STENCIL = 774,
  SHADE = 776
};
enum : uint16_t { UP = 512, DOWN = 513, LEFT = 514 };

// Bitmap record: width at 0, the pixels' MemoryBlock at 780, its window at 6 in it.
constexpr uint32_t BITMAP_PIXELS = 780;
constexpr uint32_t BLOCK_WINDOW = 6;
constexpr uint32_t IMAGE_HEADER = 4;

// 486-class cycles of the loops that look at every pixel (load, compare,
// branch, store, advance) and of one Bresenham step.
constexpr uint64_t CYCLES_PER_TESTED_PIXEL = 5;
constexpr uint64_t CYCLES_PER_LINE_STEP = 7;
// A routine's far call, argument loads, address arithmetic and return.
constexpr uint64_t CYCLES_PER_CALL = 30;
// One row of a scroll: the source and destination offsets, the count and
// the rep movsd start-up (12 on a 486); the transfer itself is bus time.
constexpr uint64_t CYCLES_PER_SCROLLED_ROW = 18;

struct DriverState {
  pc::FarPtr block_map;  // handed to init
};

uint16_t arg(std::span<const uint16_t> args, size_t i) { return i < args.size() ? args[i] : 0; }
pc::FarPtr far_arg(std::span<const uint16_t> args, size_t i) {
  return {arg(args, i), arg(args, i + 1)};
}
uint32_t at(uint32_t x, uint32_t y) { return SCREEN + y * WIDTH + x; }

// One pixel of a put in mode `mode`: whether the destination changes, and to what.
struct Combine {
  uint16_t mode, p1, p2;
  bool reads_destination() const {
    return mode == AND || mode == OR || mode == XOR || mode == SHADE;
  }
  bool apply(uint8_t s, uint8_t& d) const {
    switch (mode) {
      case COPY: d = s; return true;
      case AND: d &= s; return true;
      case OR: d |= s; return true;
      case XOR: d ^= s; return true;
      case TRANSPARENT:
        if (s == uint8_t(p1)) return false;
        d = s;
        return true;
      case STENCIL:
        if (s == uint8_t(p1)) return false;
        d = uint8_t(p2);
        return true;
      case SHADE:
        if (s == 0 || p1 == 0) return false;
        d = uint8_t(d / p1 + uint8_t(p2));
        return true;
      default: d = s; return true;  // masked: the caller tests the mask bit
    }
  }
};

class Mode13 {
 public:
  explicit Mode13(pc::Machine& m) : m_(m) {}

  void init(pc::Regs& r, std::span<const uint16_t> a) {
    m_.program_state<DriverState>().block_map = far_arg(a, 0);
    pc::Regs q;
    q.ax = 0x0F00;
    m_.cpu.interrupt(0x10, q);
    const uint16_t previous = q.al();
    q = {};
    q.ax = MODE_320X200;
    m_.cpu.interrupt(0x10, q);
    q = {};
    q.ax = 0x0F00;
    m_.cpu.interrupt(0x10, q);
    const bool in_mode = q.al() == MODE_320X200;
    r.ax = in_mode ? 1 : 0;
    r.dx = CRTC_PORT;
    r.bx = previous;
  }

  void leave(std::span<const uint16_t> a) {
    pc::Regs q;
    q.ax = uint8_t(arg(a, 0));
    m_.cpu.interrupt(0x10, q);
  }

  void set_palette(std::span<const uint16_t> a) {
    auto src = m_.mem.span(far_arg(a, 0), PALETTE_BYTES);
    if (src.empty()) return;
    m_.io.out8(pc::port::VGA_DAC_WRITE_INDEX, 0);
    m_.io.out8_string(pc::port::VGA_DAC_DATA, src);
  }

  void get_palette(std::span<const uint16_t> a) {
    auto dst = m_.mem.span(far_arg(a, 0), PALETTE_BYTES);
    if (dst.empty()) return;
    m_.io.out8(pc::port::VGA_DAC_READ_INDEX, 0);
    m_.io.in8_string(pc::port::VGA_DAC_DATA, dst);
  }

  void set_attributes(std::span<const uint16_t> a) {
    auto table = m_.mem.span(far_arg(a, 0), ATTRIBUTE_BYTES);
    if (table.empty()) return;
    m_.io.in8(pc::port::VGA_INPUT_STATUS);  // flip-flop to the index state
    for (uint8_t i = 0; i < ATTRIBUTE_BYTES; ++i) {
      m_.io.out8(pc::port::VGA_ATTRIBUTE, attribute_register(i));
      m_.io.out8(pc::port::VGA_ATTRIBUTE, table[i]);
    }
    m_.io.out8(pc::port::VGA_ATTRIBUTE, ATTRIBUTE_DISPLAY_ON);
  }

  void get_attributes(std::span<const uint16_t> a) {
    auto table = m_.mem.span(far_arg(a, 0), ATTRIBUTE_BYTES);
    if (table.empty()) return;
    for (uint8_t i = 0; i < ATTRIBUTE_BYTES; ++i) table[i] = read_attribute(attribute_register(i));
  }

  void set_background(std::span<const uint16_t> a) {
    m_.io.in8(pc::port::VGA_INPUT_STATUS);
    m_.io.out8(pc::port::VGA_ATTRIBUTE, ATTRIBUTE_OVERSCAN | ATTRIBUTE_DISPLAY_ON);
    m_.io.out8(pc::port::VGA_ATTRIBUTE, uint8_t(arg(a, 0)));
  }

  void get_background(pc::Regs& r) { r.ax = read_attribute(ATTRIBUTE_OVERSCAN); }

  void put_pixel(std::span<const uint16_t> a) {
    m_.video.write8(at(arg(a, 0), arg(a, 1)), uint8_t(arg(a, 2)));
  }
  void get_pixel(pc::Regs& r, std::span<const uint16_t> a) {
    r.ax = m_.video.read8(at(arg(a, 0), arg(a, 1)));
  }

  void line(std::span<const uint16_t> a) {
    int x1 = arg(a, 0), y1 = arg(a, 1), x2 = arg(a, 2), y2 = arg(a, 3);
    const uint8_t c = uint8_t(arg(a, 4));
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    if (x1 == x2) {
      for (int y = std::min(y1, y2), end = std::max(y1, y2); y <= end; ++y)
        m_.video.write8(at(x1, y), c);
      return;
    }
    if (y1 == y2) {
      m_.video.fill(at(x1, y1), c, uint32_t(x2 - x1 + 1));
      return;
    }
    const int dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 > y1 ? 1 : -1;
    const bool x_major = dy <= dx;
    const int major = x_major ? dx : dy, minor = x_major ? dy : dx;
    int d = 2 * minor - major, x = x1, y = y1;
    for (int i = 0; i <= major; ++i) {
      m_.video.write8(at(x, y), c);
      if (x_major) ++x;
      else y += sy;
      if (d >= 0) {
        if (x_major) y += sy;
        else ++x;
        d += 2 * (minor - major);
      } else {
        d += 2 * minor;
      }
    }
    m_.cpu.spend_cycles(CYCLES_PER_LINE_STEP * uint64_t(major + 1));
  }

  void put_image(std::span<const uint16_t> a) {
    const uint32_t x = arg(a, 0), y = arg(a, 1), skip_c = arg(a, 2), skip_r = arg(a, 3);
    const uint32_t w = arg(a, 4), h = arg(a, 5);
    const pc::FarPtr block = far_arg(a, 6);
    const Combine op{arg(a, 8), arg(a, 9), arg(a, 10)};
    const uint32_t bw = m_.mem.read16(block);
    const bool masked = op.mode != COPY && op.mode != AND && op.mode != OR && op.mode != XOR &&
                        op.mode != TRANSPARENT && op.mode != STENCIL && op.mode != SHADE;
    const pc::FarPtr mask{op.p1, op.p2};
    const uint32_t mask_row = (bw + 7) / 8;
    for (uint32_t r = 0; r < h; ++r) {
      auto src = m_.mem.span(block.plus(IMAGE_HEADER + (skip_r + r) * bw + skip_c), w);
      if (src.empty()) return;
      const uint32_t dst = at(x, y + r);
      if (op.mode == COPY) {
        m_.video.write_block(dst, src.data(), w);
        continue;
      }
      std::span<uint8_t> bits;
      if (masked) bits = m_.mem.span(mask.plus(IMAGE_HEADER + (skip_r + r) * mask_row), mask_row);
      if (masked && bits.empty()) return;
      for (uint32_t i = 0; i < w; ++i) {
        if (masked) {
          const uint32_t c = skip_c + i;
          if (!(bits[c / 8] & (0x80 >> (c % 8)))) continue;
        }
        uint8_t d = op.reads_destination() ? m_.video.read8(dst + i) : 0;
        if (op.apply(src[i], d)) m_.video.write8(dst + i, d);
      }
      m_.cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * w);
    }
  }

  void get_image(std::span<const uint16_t> a) {
    const uint32_t x = arg(a, 0), y = arg(a, 1), w = arg(a, 2), h = arg(a, 3);
    const pc::FarPtr block = far_arg(a, 4);
    m_.mem.write16(block, uint16_t(w));
    m_.mem.write16(block.plus(2), uint16_t(h));
    for (uint32_t r = 0; r < h; ++r) {
      auto dst = m_.mem.span(block.plus(IMAGE_HEADER + r * w), w);
      if (dst.empty()) return;
      m_.video.read_block(at(x, y + r), dst.data(), w);
    }
  }

  void put_row(std::span<const uint16_t> a) {
    const uint32_t x = arg(a, 0), y = arg(a, 1), n = arg(a, 2);
    auto src = m_.mem.span(far_arg(a, 3), n);
    if (src.empty()) return;
    const uint16_t mode = arg(a, 5);
    const uint8_t key = uint8_t(arg(a, 6));
    const uint32_t dst = at(x, y);
    if (mode == COPY) {
      m_.video.write_block(dst, src.data(), n);
      return;
    }
    for (uint32_t i = 0; i < n; ++i)
      if (src[i] != key) m_.video.write8(dst + i, src[i]);
    m_.cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * n);
  }

  void get_row(std::span<const uint16_t> a) {
    const uint32_t n = arg(a, 2);
    auto dst = m_.mem.span(far_arg(a, 3), n);
    if (!dst.empty()) m_.video.read_block(at(arg(a, 0), arg(a, 1)), dst.data(), n);
  }

  void clear() { m_.video.fill(SCREEN, 0, SCREEN_BYTES); }

  void fill_box(std::span<const uint16_t> a) {
    const uint32_t x1 = arg(a, 0), y1 = arg(a, 1), x2 = arg(a, 2), y2 = arg(a, 3);
    const uint8_t c = uint8_t(arg(a, 4));
    if (x2 <= x1) return;
    for (uint32_t y = y1; y < y2; ++y) m_.video.fill(at(x1, y), c, x2 - x1);
  }

  void scroll(std::span<const uint16_t> a) {
    scroll_rect(arg(a, 0), arg(a, 1), 0, 0, WIDTH - 1, HEIGHT - 1);
  }

  void scroll_rect(std::span<const uint16_t> a) {
    scroll_rect(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), int(arg(a, 4)) - 1, int(arg(a, 5)) - 1);
  }

  void image_size(pc::Regs& r, std::span<const uint16_t> a) {
    const uint32_t w = uint32_t(std::abs(int(arg(a, 2)) - int(arg(a, 0))));
    const uint32_t h = uint32_t(std::abs(int(arg(a, 3)) - int(arg(a, 1))));
    const uint32_t bytes = w * h + IMAGE_HEADER;
    r.ax = uint16_t(bytes);
    r.dx = uint16_t(bytes >> 16);
  }

  // Bitmap rows to the screen (to_screen) or screen rows into the bitmap.
  void bitmap_rows(std::span<const uint16_t> a, bool to_screen) {
    const pc::FarPtr bitmap = far_arg(a, 0);
    const uint32_t bx = arg(a, 2), by = arg(a, 3), w = arg(a, 4), h = arg(a, 5);
    const uint32_t sx = arg(a, 6), sy = arg(a, 7);
    const uint16_t mode = arg(a, 8);
    const uint32_t pitch = m_.mem.read16(bitmap);
    const pc::FarPtr block = bitmap.plus(BITMAP_PIXELS);
    const pc::FarPtr block_map = m_.program_state<DriverState>().block_map;
    for (uint32_t r = 0; r < h; ++r) {
      const uint32_t offset = (by + r) * pitch + bx;
      pc::Regs q;
      const uint16_t words[] = {block.off, block.seg, uint16_t(offset), uint16_t(offset >> 16)};
      m_.cpu.call_far(block_map, q, words);
      if (q.ax != 1) return;
      // The mapping has just stored the window as two words: read as two
      // words, the stores are forwarded to the loads without a stall.
      const pc::FarPtr window_at = block.plus(BLOCK_WINDOW);
      const pc::FarPtr window{m_.mem.read16(window_at), m_.mem.read16(window_at.plus(2))};
      auto pixels = m_.mem.span(window, w);
      if (pixels.empty()) return;
      const uint32_t dst = at(sx, sy + r);
      if (!to_screen) {
        m_.video.read_block(dst, pixels.data(), w);
      } else if (mode == AND || mode == OR || mode == XOR) {
        const Combine op{mode, 0, 0};
        for (uint32_t i = 0; i < w; ++i) {
          uint8_t d = m_.video.read8(dst + i);
          op.apply(pixels[i], d);
          m_.video.write8(dst + i, d);
        }
        m_.cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * w);
      } else {
        m_.video.write_block(dst, pixels.data(), w);
      }
    }
  }

 private:
  static uint8_t attribute_register(uint8_t i) {
    return i < 16 ? i : i == 16 ? ATTRIBUTE_OVERSCAN : ATTRIBUTE_COLOUR_SELECT;
  }

  uint8_t read_attribute(uint8_t index) {
    m_.io.in8(pc::port::VGA_INPUT_STATUS);
    m_.io.out8(pc::port::VGA_ATTRIBUTE, index | ATTRIBUTE_DISPLAY_ON);
    const uint8_t v = m_.io.in8(pc::port::VGA_ATTRIBUTE_READ);
    m_.io.in8(pc::port::VGA_INPUT_STATUS);
    return v;
  }

  // Columns l to r and rows t to b, inclusive.
  void scroll_rect(uint16_t direction, uint16_t n, int l, int t, int r, int b) {
    const int cols = r - l + 1, rows = b - t + 1;
    if (cols <= 0 || rows <= 0) return;
    std::array<uint8_t, WIDTH> row;
    auto move = [&](int from_x, int from_y, int to_x, int to_y, int count) {
      m_.cpu.spend_cycles(CYCLES_PER_SCROLLED_ROW);
      m_.video.read_block(at(from_x, from_y), row.data(), uint32_t(count));
      m_.video.write_block(at(to_x, to_y), row.data(), uint32_t(count));
    };
    if (direction == UP || direction == DOWN) {
      if (n >= rows || cols > WIDTH) return;
      if (direction == UP)
        for (int y = t; y <= b - n; ++y) move(l, y + n, l, y, cols);
      else
        for (int y = b; y >= t + n; --y) move(l, y - n, l, y, cols);
      return;
    }
    if (n >= cols || cols > WIDTH) return;
    for (int y = t; y <= b; ++y) {
      if (direction == LEFT) move(l + n, y, l, y, cols - n);
      else move(l, y, l + n, y, cols - n);
    }
  }

  pc::Machine& m_;
};

}  // namespace

void install_vga_driver(pc::Machine& machine) {
  auto mode = std::make_shared<Mode13>(machine);
  using Args = std::span<const uint16_t>;
  // Each routine is one call from the table: its body is held as itself,
  // not as a second function object called through the first.
  auto set = [&](uint16_t entry, auto routine) {
    machine.routines.set(VGA_ROUTINE_FIRST + entry, [&machine, routine](pc::Regs& r, Args a) {
      machine.cpu.spend_cycles(CYCLES_PER_CALL);
      routine(r, a);
    });
  };
  set(video_driver::DRV_INIT, [mode](pc::Regs& r, Args a) { mode->init(r, a); });
  set(video_driver::DRV_LEAVE, [mode](pc::Regs&, Args a) { mode->leave(a); });
  set(video_driver::DRV_SET_PALETTE, [mode](pc::Regs&, Args a) { mode->set_palette(a); });
  set(video_driver::DRV_GET_PALETTE, [mode](pc::Regs&, Args a) { mode->get_palette(a); });
  set(video_driver::DRV_SET_ATTRIBUTES, [mode](pc::Regs&, Args a) { mode->set_attributes(a); });
  set(video_driver::DRV_GET_ATTRIBUTES, [mode](pc::Regs&, Args a) { mode->get_attributes(a); });
  set(video_driver::DRV_PUT_PIXEL, [mode](pc::Regs&, Args a) { mode->put_pixel(a); });
  set(video_driver::DRV_GET_PIXEL, [mode](pc::Regs& r, Args a) { mode->get_pixel(r, a); });
  set(video_driver::DRV_LINE, [mode](pc::Regs&, Args a) { mode->line(a); });
  set(video_driver::DRV_PUT_IMAGE, [mode](pc::Regs&, Args a) { mode->put_image(a); });
  set(video_driver::DRV_GET_IMAGE, [mode](pc::Regs&, Args a) { mode->get_image(a); });
  set(video_driver::DRV_PUT_ROW, [mode](pc::Regs&, Args a) { mode->put_row(a); });
  set(video_driver::DRV_GET_ROW, [mode](pc::Regs&, Args a) { mode->get_row(a); });
  set(video_driver::DRV_CLEAR, [mode](pc::Regs&, Args) { mode->clear(); });
  set(video_driver::DRV_FILL_BOX, [mode](pc::Regs&, Args a) { mode->fill_box(a); });
  set(video_driver::DRV_SCROLL, [mode](pc::Regs&, Args a) { mode->scroll(a); });
  set(video_driver::DRV_SCROLL_RECT, [mode](pc::Regs&, Args a) { mode->scroll_rect(a); });
  set(video_driver::DRV_IMAGE_SIZE, [mode](pc::Regs& r, Args a) { mode->image_size(r, a); });
  set(video_driver::DRV_SET_BACKGROUND, [mode](pc::Regs&, Args a) { mode->set_background(a); });
  set(video_driver::DRV_GET_BACKGROUND, [mode](pc::Regs& r, Args) { mode->get_background(r); });
  set(video_driver::DRV_BLIT_BITMAP, [mode](pc::Regs&, Args a) { mode->bitmap_rows(a, true); });
  set(video_driver::DRV_BITMAP_TRANSFER,
      [mode](pc::Regs&, Args a) { mode->bitmap_rows(a, false); });
  machine.routines.set(VGA_ROUTINE_NOTHING, [](pc::Regs& r, Args) { r.ax = 0; });
}

}  // namespace drivers
