// The expanded memory manager: a thin layer over the EMS driver at int 67h.
//
//   ems_detect        DOS 35h for vector 67h, "EMMXXXX0" at offset 10 of its
//                     segment, then 46h (version 4.0 or later)
//   ems_alloc 42h+43h  ems_free 45h  ems_frame_pointer 41h  ems_map 44h
//   ems_page_counts 42h  ems_version 46h  ems_handle_counts 54h/02h + 4Bh
//   ems_move / ems_move_between 57h (AL 0 move, AL 1 exchange), with the move
//                     record in emulated memory at DS:SI
//   ems_save_page_map 47h  ems_restore_page_map 48h
//
// Results are the reverse of the rest of the storage layer: 0 success, 1
// failure, with the reason in ems_status(): the driver's status byte (AH) or
// one of the manager's own codes below. The manager keeps its own record of
// what each physical page holds (the mapping table); it is never read back
// from the driver. Until a driver has been accepted, every operation that
// would call int 67h fails with the status of the failed detection instead.
#pragma once

#include <array>
#include <cstdint>

#include "pc/far_ptr.h"

namespace storage {

inline constexpr uint16_t EMS_OK = 0;
inline constexpr uint16_t EMS_FAILED = 1;

// The manager's own status codes.
inline constexpr uint16_t EMS_NOT_ENOUGH_PAGES = 136;   // 0x88: fewer free pages than asked
inline constexpr uint16_t EMS_BAD_PHYSICAL_PAGE = 138;  // 0x8A: physical page above 3
inline constexpr uint16_t EMS_NO_DRIVER = 192;          // 0xC0
inline constexpr uint16_t EMS_OLD_VERSION = 193;        // 0xC1: below 4.0
inline constexpr uint16_t EMS_BAD_DIRECTION = 194;      // 0xC2

enum EmsDirection : uint16_t {
  EMS_TO_EXPANDED = 0,    // conventional -> expanded
  EMS_FROM_EXPANDED = 1,  // expanded -> conventional
  EMS_EXCHANGE = 2,       // swap the two regions
};

// Words 0..3: handles of physical pages 0..3; words 4..7: their logical pages.
using EmsMapping = std::array<uint16_t, 8>;

uint16_t ems_status();
bool ems_driver_accepted();  // a detection has succeeded

[[nodiscard]] uint16_t ems_detect();
[[nodiscard]] uint16_t ems_alloc(uint16_t& handle, uint16_t pages);
uint16_t ems_free(uint16_t handle);
pc::FarPtr ems_frame_pointer(uint16_t physical_page);  // null on failure
[[nodiscard]] uint16_t ems_map(uint16_t handle, uint16_t logical_page, uint16_t physical_page);
[[nodiscard]] uint16_t ems_page_counts(uint16_t& total, uint16_t& free);
[[nodiscard]] uint16_t ems_version(uint16_t& version);
[[nodiscard]] uint16_t ems_handle_counts(uint16_t& total, uint16_t& in_use);
[[nodiscard]] uint16_t ems_move(uint16_t direction, pc::FarPtr conventional, uint16_t handle,
                                uint16_t logical_page, uint16_t page_offset, uint32_t length);
[[nodiscard]] uint16_t ems_move_between(uint16_t destination_handle, uint16_t destination_page,
                                        uint16_t destination_offset, uint16_t source_handle,
                                        uint16_t source_page, uint16_t source_offset,
                                        uint32_t length);
void ems_mapping_save(EmsMapping& buffer);
void ems_mapping_restore(const EmsMapping& buffer);
// The driver's save area is kept per handle (DX), as its 47h and 48h define.
[[nodiscard]] uint16_t ems_save_page_map(uint16_t handle);
[[nodiscard]] uint16_t ems_restore_page_map(uint16_t handle);

}  // namespace storage
