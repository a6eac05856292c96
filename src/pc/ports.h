// The PC's I/O ports by name, for the code that drives the devices: the BIOS,
// the machine's power-on set-up, the program and its video driver. The
// devices' own decoders (pic.cpp, pit.cpp, vga.cpp) keep the datasheets'
// numbers, which are those ports' names there.
#pragma once

#include <cstdint>

namespace pc::port {

inline constexpr uint16_t PIC_COMMAND = 0x20;     // 8259 master: EOI
inline constexpr uint16_t PIC_MASK = 0x21;        // 8259 master: interrupt mask
inline constexpr uint16_t PIT_CHANNEL_0 = 0x40;   // 8254 counter 0, the system timer
inline constexpr uint16_t PIT_CONTROL = 0x43;     // 8254 mode and command
inline constexpr uint16_t NO_CARD = 0x220;        // nothing answers: reads FFh
inline constexpr uint16_t VGA_ATTRIBUTE = 0x3C0;  // attribute controller index / data
inline constexpr uint16_t VGA_ATTRIBUTE_READ = 0x3C1;
inline constexpr uint16_t VGA_DAC_MASK = 0x3C6;
inline constexpr uint16_t VGA_DAC_READ_INDEX = 0x3C7;
inline constexpr uint16_t VGA_DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t VGA_DAC_DATA = 0x3C9;
inline constexpr uint16_t VGA_CRTC_INDEX = 0x3D4;
inline constexpr uint16_t VGA_CRTC_DATA = 0x3D5;
inline constexpr uint16_t VGA_INPUT_STATUS = 0x3DA;  // a read also resets the attribute flip-flop

inline constexpr uint8_t PIC_EOI = 0x20;               // non-specific end of interrupt
inline constexpr uint8_t ATTRIBUTE_DISPLAY_ON = 0x20;  // palette address source: the screen shows

}  // namespace pc::port
