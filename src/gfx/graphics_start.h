// Starting and stopping graphics: the loader of the video driver file.
//
// gfx_start reads the driver file through a Stream (inside the mounted
// volume, or a DOS file when none is mounted), checks it, keeps the whole
// image resident in a conventional MemoryBlock and builds the driver table of
// the mode; later starts with the same driver name use the resident image.
// Beyond the header checks, every structure the loader reads (mode table,
// descriptor, routine entries) must lie inside the resident image and every
// routine entry must be a routine stub: a driver file that is not of this
// form is refused with GFX_BAD_SIGNATURE before any of its routines runs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/regs.h"

namespace gfx {

inline constexpr uint16_t DRIVER_VERSION_MAX = 100;
inline constexpr uint32_t DRIVER_HEADER_READ = 300;
inline constexpr uint32_t DRIVER_HEADER_BLOCK = 500;

uint16_t gfx_start(std::string_view driver_name, uint16_t mode);
void gfx_stop();
uint16_t gfx_last_error();

// Whether a driver image is loaded that driver_table points into (from a
// start that got as far as building the table, until gfx_stop).
bool driver_loaded();

// Calls entry k of the driver table as a far routine with the contract's
// word arguments; the results are in AX, DX and BX of the registers returned.
pc::Regs call_driver(uint16_t entry, std::span<const uint16_t> args = {});

// The name of the resident driver ("" when none is resident).
std::string_view resident_driver_name();

}  // namespace gfx
