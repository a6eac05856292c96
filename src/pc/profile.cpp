#include "pc/profile.h"

#include <array>

namespace pc {

namespace {

// A 486DX2-66 with a local-bus VGA: the machine the presentation was tuned
// on. The speed probe sees about 560000 port reads a second: factor 5.
constexpr Profile DX2_66{
    .name = "486dx2-66",
    .description = "486DX2 at 66 MHz, local-bus VGA, 640 KB + 2 MB EMS (default)",
    .cpu_khz = 66'000,
    .video = {.read_ns = 250, .write_ns = 100, .width_bytes = 4},
    .io_ns = 1'000,
    .dos_call_ns = 20'000,
    .bios_call_ns = 5'000,
    .ems_call_ns = 10'000,
    .ems_copy_ns_per_kb = 20'000,
    .irq_entry_ns = 2'000,
    .conventional_kb = 640,
    .heap_start_kb = 144,
    .ems_kb = 2048,
    .ems_handles = 64,
};

// A 386DX-40 with an 8-bit ISA VGA: the ordinary machine of the time. The
// speed probe sees under 450000: factor 1.
constexpr Profile DX_40{
    .name = "386dx-40",
    .description = "386DX at 40 MHz, 8-bit ISA VGA, 640 KB + 1 MB EMS",
    .cpu_khz = 40'000,
    .video = {.read_ns = 1'000, .write_ns = 750, .width_bytes = 1},
    .io_ns = 1'250,
    .dos_call_ns = 35'000,
    .bios_call_ns = 9'000,
    .ems_call_ns = 18'000,
    .ems_copy_ns_per_kb = 40'000,
    .irq_entry_ns = 3'500,
    .conventional_kb = 640,
    .heap_start_kb = 144,
    .ems_kb = 1024,
    .ems_handles = 64,
};

constexpr std::array<Profile, 2> PROFILES{DX2_66, DX_40};

}  // namespace

std::span<const Profile> profiles() { return PROFILES; }

const Profile* find_profile(std::string_view name) {
  for (const Profile& p : PROFILES)
    if (p.name == name) return &p;
  return nullptr;
}

const Profile& default_profile() { return PROFILES[0]; }

}  // namespace pc
