// The system BIOS: data area, the IRQ0 service (int 08h), the keyboard
// service (int 16h), the user tick hook (int 1Ch, a bare iret) and a bare
// iret behind every other vector.
//
//   0040:0013  base memory size in KB      0040:001A..003D  keyboard ring
//   0040:0049  video mode, 004A columns,   0050 cursor positions, 0060 cursor shape
//   0040:0063  CRTC base port (3D4h)       0040:006C  timer ticks since midnight, 0070 rollover
//   0040:0084  rows - 1, 0085 character height
//
//   int 08h   ticks + 1 (rolling over at 1800B0h), int 1Ch, EOI to port 20h.
//   int 16h   AH=00h/10h wait for and take a key (AX); AH=01h/11h peek: ZF set
//             when none, else AX; AH=02h shift flags (0).
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/regs.h"
#include "pc/wiring.h"

namespace pc {

class Machine;

inline constexpr FarPtr BDA_MEMORY_SIZE{0x0013, 0x0040};
inline constexpr FarPtr BDA_VIDEO_MODE{0x0049, 0x0040};
inline constexpr FarPtr BDA_COLUMNS{0x004A, 0x0040};
inline constexpr FarPtr BDA_CURSOR_POS{0x0050, 0x0040};
inline constexpr FarPtr BDA_CURSOR_SHAPE{0x0060, 0x0040};
inline constexpr FarPtr BDA_CRTC_PORT{0x0063, 0x0040};
inline constexpr FarPtr BDA_TIMER_TICKS{0x006C, 0x0040};
inline constexpr FarPtr BDA_TIMER_ROLLOVER{0x0070, 0x0040};
inline constexpr FarPtr BDA_ROWS{0x0084, 0x0040};
inline constexpr FarPtr BDA_CHAR_HEIGHT{0x0085, 0x0040};
inline constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

class Bios {
 public:
  explicit Bios(Machine& machine) : m_(machine) {}
  // Fills the data area and the vectors; ticks = timer ticks since midnight.
  void install(uint32_t ticks);

 private:
  void int08(Regs& r);
  void int16(Regs& r);

  Link<Machine> m_;
};

}  // namespace pc
