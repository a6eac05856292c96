// "vga.drv": the video driver file the graphics interface loads, and the
// native routines its stubs stand for.
//
// The file holds the driver header (signature, version, name, mode table),
// one mode descriptor (mode 0: 320 x 200, 8 bits per pixel, 768 palette
// bytes, the screen linear at A000:0000) and a code area of routine stubs
// (FE 38 id RETF). Calling an entry of the loaded image runs the native
// routine registered under the stub's id; every routine talks to the VGA only
// through int 10h, the VGA ports and the video bus, so it pays the PC's costs.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/video_driver_contract.h"

namespace pc {
class Machine;
}

namespace drivers {

// The fixed routine ids of the driver's stubs: entry k of mode 0 is
// VGA_ROUTINE_FIRST + k; the entries that do nothing share VGA_ROUTINE_NOTHING.
inline constexpr uint16_t VGA_ROUTINE_FIRST = 0x3D00;
inline constexpr uint16_t VGA_ROUTINE_COUNT = video_driver::ENTRIES;
inline constexpr uint16_t VGA_ROUTINE_NOTHING = VGA_ROUTINE_FIRST + VGA_ROUTINE_COUNT;

// The id of the routine behind entry k of mode 0.
uint16_t vga_routine_id(uint16_t entry);

// Registers every routine of the driver on the machine (call once after
// constructing it, before graphics is started).
void install_vga_driver(pc::Machine& machine);

// The bytes of "vga.drv".
std::vector<uint8_t> write_vga_driver_file();

}  // namespace drivers
