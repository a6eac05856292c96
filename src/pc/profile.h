// Machine profiles: the speed and size of the emulated PC. Every cost
// constant of the PC lives here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/video_bus.h"

namespace pc {

struct Profile {
  std::string_view name;
  std::string_view description;
  uint32_t cpu_khz;             // core clock: spend_cycles charges at this rate
  VideoBusCosts video;          // per video memory transfer
  uint32_t io_ns;               // one port access
  uint32_t dos_call_ns;         // entry of an int 21h service
  uint32_t bios_call_ns;        // entry of an int 10h / 16h service
  uint32_t ems_call_ns;         // entry of an int 67h service
  uint32_t ems_copy_ns_per_kb;  // mapping and moves copy memory
  uint32_t irq_entry_ns;        // taking a hardware interrupt and its iret
  uint32_t conventional_kb;     // BIOS base memory size (0040:0013)
  uint32_t heap_start_kb;       // DOS and the program's image lie below
  uint32_t ems_kb;              // 0: no EMS driver installed
  uint16_t ems_handles;
};

std::span<const Profile> profiles();
const Profile* find_profile(std::string_view name);
const Profile& default_profile();

}  // namespace pc
