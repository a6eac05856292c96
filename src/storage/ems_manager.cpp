/*
 * Wraps the expanded memory driver behind int 67h: detection, allocation, page mapping, block
 * moves and saved maps. Operations pass through driver_ready, which runs the detection on first
 * need, then load registers and go through call. Results are EMS_OK or EMS_FAILED, with the reason
 * left in the shared manager state for ems_status. That state also notes which handle and page
 * were last mapped into each physical page, which is what ems_mapping_save copies out.
 */
#include "storage/ems_manager.h"

#include <cstring>
#include <tuple>

#include "pc/c_runtime.h"
#include "pc/machine.h"

namespace storage {

namespace {

constexpr uint8_t EMS_VECTOR = 0x67;
constexpr char DEVICE_NAME[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
// A DOS device driver's header starts its segment, and the name field lies 10 bytes in.
constexpr uint16_t DEVICE_NAME_OFFSET = 10;
constexpr uint8_t VERSION_4_0 = 0x40;

#pragma pack(push, 1)
struct MoveRegion {
  uint8_t memory_type;  // 0 conventional, 1 expanded
  uint16_t handle;
  uint16_t offset;
  // The segment for conventional memory, the logical page for expanded.
  uint16_t segment_or_page;
};
// Packed because the driver finds the fields by byte position: 4 + 7 + 7 = 18. Padding after
// memory_type would shift all that follows.
struct MoveRecord {
  uint32_t length;
  MoveRegion source;
  MoveRegion destination;
};
#pragma pack(pop)
static_assert(sizeof(MoveRecord) == 18);

struct MappingEntry {
  uint16_t handle = 0;
  uint16_t logical_page = 0;
};

// status changes with each driver call and each failure found here, so the detection's own result
// needs a separate field to be reported again later.
struct ManagerState {
  bool detected = false;
  bool detection_ran = false;
  uint16_t detection_status = 0;  // why the last detection failed
  uint16_t status = 0;
  MappingEntry mapping[4];
  pc::FarPtr move_record;  // 57h reads its record from DS:SI
};

ManagerState& manager() { return pc::machine().program_state<ManagerState>(); }

// For failures decided here rather than by the driver; callers return its result directly.
uint16_t fail(uint16_t status) {
  manager().status = status;
  return EMS_FAILED;
}

// One driver call: its status byte is the manager's status.
uint16_t call(pc::Regs& r) {
  pc::machine().cpu.interrupt(EMS_VECTOR, r);
  // A successful call stores 0, so the status describes the latest call and not an earlier
  // failure.
  manager().status = r.ah();
  return r.ah() == 0 ? EMS_OK : EMS_FAILED;
}

// Operations that need the driver run the detection once; while none has
// been accepted they fail with its status and never call int 67h.
bool driver_ready() {
  ManagerState& s = manager();
  if (s.detected) return true;
  // No endless recursion: the detection uses call directly and never comes back through here.
  if (!s.detection_ran) return ems_detect() == EMS_OK;
  s.status = s.detection_status;
  return false;
}

MoveRegion conventional_region(pc::FarPtr p) { return {0, 0, p.off, p.seg}; }
MoveRegion expanded_region(uint16_t handle, uint16_t page, uint16_t offset) {
  return {1, handle, offset, page};
}

// Function 0 moves and 1 exchanges, giving AX 5700h or 5701h.
uint16_t move(uint8_t function, const MoveRecord& record) {
  ManagerState& s = manager();
  pc::Machine& m = pc::machine();
  // The record has to lie in the machine's own memory for DS:SI to reach it. It is reserved once
  // and overwritten by each move.
  if (s.move_record.is_null()) s.move_record = m.static_data(sizeof(MoveRecord));
  MoveRecord* at = m.mem.object<MoveRecord>(s.move_record);
  if (at == nullptr) return fail(0x80);
  *at = record;
  pc::Regs r;
  r.ax = uint16_t(0x5700 | function);
  r.ds = s.move_record.seg;
  r.si = s.move_record.off;
  return call(r);
}

// The checks of the detection: the device name, then the version.
uint16_t detect() {
  const pc::FarPtr vector = pc::c_runtime::getvect(EMS_VECTOR);
  char name[8];
  pc::machine().mem.load({DEVICE_NAME_OFFSET, vector.seg},
                         {reinterpret_cast<uint8_t*>(name), sizeof name});
  // The name is compared in memory before the first int 67h, because without a driver nothing
  // there would answer the call.
  if (std::memcmp(name, DEVICE_NAME, sizeof name) != 0) return fail(EMS_NO_DRIVER);
  pc::Regs r;
  r.ax = 0x4600;
  if (call(r) != EMS_OK) return EMS_FAILED;
  // The version has its major digit in the high half of the byte: 3.2 reads 32h and is refused,
  // 4.0 reads 40h and passes. Functions 57h and 54h, used below, came with 4.0.
  if (r.al() < VERSION_4_0) return fail(EMS_OLD_VERSION);
  return EMS_OK;
}

// The driver's save (47h) and restore (48h) of the page map for a handle.
uint16_t page_map_call(uint8_t function, uint16_t handle) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = uint16_t(function << 8);
  r.dx = handle;
  return call(r);
}

}  // namespace

uint16_t ems_status() { return manager().status; }
bool ems_driver_accepted() { return manager().detected; }

uint16_t ems_detect() {
  ManagerState& s = manager();
  // Set whatever the outcome, so driver_ready doesn't repeat a failed detection; a direct call
  // here does run it again.
  s.detection_ran = true;
  s.detected = detect() == EMS_OK;
  s.detection_status = s.status;
  return s.detected ? EMS_OK : EMS_FAILED;
}

uint16_t ems_alloc(uint16_t& handle, uint16_t pages) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = 0x4200;
  if (call(r) != EMS_OK) return EMS_FAILED;
  // BX holds the free pages. Asking first gives a shortage this manager's own status, and handle
  // is left untouched on failure.
  if (r.bx < pages) return fail(EMS_NOT_ENOUGH_PAGES);
  r = {};
  r.ax = 0x4300;
  r.bx = pages;
  if (call(r) != EMS_OK) return EMS_FAILED;
  handle = r.dx;
  return EMS_OK;
}

uint16_t ems_free(uint16_t handle) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = 0x4500;
  r.dx = handle;
  if (call(r) != EMS_OK) return EMS_FAILED;
  // The freed handle is dropped from the notes, so a later ems_mapping_save can't hand it out; the
  // logical page stays as it was.
  for (MappingEntry& e : manager().mapping)
    if (e.handle == handle) e.handle = 0;
  return EMS_OK;
}

pc::FarPtr ems_frame_pointer(uint16_t physical_page) {
  if (physical_page > 3) {
    fail(EMS_BAD_PHYSICAL_PAGE);
    return {};
  }
  if (!driver_ready()) return {};
  pc::Regs r;
  r.ax = 0x4100;
  if (call(r) != EMS_OK) return {};
  // 41h gives only the frame's segment. Pages are 16 KB apart in it, so physical page 2 starts at
  // offset 32768.
  return {uint16_t(physical_page * 16384), r.bx};
}

uint16_t ems_map(uint16_t handle, uint16_t logical_page, uint16_t physical_page) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  // The mask keeps the page number in AL; higher bits would alter the function number in AH.
  r.ax = uint16_t(0x4400 | (physical_page & 0xFF));
  r.bx = logical_page;
  r.dx = handle;
  if (call(r) != EMS_OK) return EMS_FAILED;
  // The driver refuses physical pages above 3, so the index is in range here.
  manager().mapping[physical_page & 3] = {handle, logical_page};
  return EMS_OK;
}

uint16_t ems_page_counts(uint16_t& total, uint16_t& free) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = 0x4200;
  if (call(r) != EMS_OK) return EMS_FAILED;
  total = r.dx;
  free = r.bx;
  return EMS_OK;
}

uint16_t ems_version(uint16_t& version) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = 0x4600;
  if (call(r) != EMS_OK) return EMS_FAILED;
  version = r.al();
  return EMS_OK;
}

uint16_t ems_handle_counts(uint16_t& total, uint16_t& in_use) {
  if (!driver_ready()) return EMS_FAILED;
  pc::Regs r;
  r.ax = 0x5402;
  if (call(r) != EMS_OK) return EMS_FAILED;
  // total is written before the second call, so a failure there leaves total set and in_use
  // unchanged.
  total = r.bx;
  r = {};
  r.ax = 0x4B00;
  if (call(r) != EMS_OK) return EMS_FAILED;
  in_use = r.bx;
  return EMS_OK;
}

uint16_t ems_move(uint16_t direction, pc::FarPtr conventional, uint16_t handle,
                  uint16_t logical_page, uint16_t page_offset, uint32_t length) {
  // Tested before the driver, so a bad direction gets its own status even when no driver is
  // present.
  if (direction > EMS_EXCHANGE) return fail(EMS_BAD_DIRECTION);
  if (!driver_ready()) return EMS_FAILED;
  const MoveRegion low = conventional_region(conventional);
  const MoveRegion high = expanded_region(handle, logical_page, page_offset);
  // The record takes the source first, so reading from expanded memory swaps the two regions.
  if (direction == EMS_FROM_EXPANDED) return move(0, {length, high, low});
  return move(direction == EMS_EXCHANGE ? 1 : 0, {length, low, high});
}

uint16_t ems_move_between(uint16_t destination_handle, uint16_t destination_page,
                          uint16_t destination_offset, uint16_t source_handle, uint16_t source_page,
                          uint16_t source_offset, uint32_t length) {
  if (!driver_ready()) return EMS_FAILED;
  // The parameters name the destination first, the record the source first.
  return move(0, {length, expanded_region(source_handle, source_page, source_offset),
                  expanded_region(destination_handle, destination_page, destination_offset)});
}

void ems_mapping_save(EmsMapping& buffer) {
  const ManagerState& s = manager();
  for (int k = 0; k < 4; ++k) {
    // Handles fill entries 0 to 3 and logical pages 4 to 7, so physical page 1 uses entries 1 and
    // 5. No driver call is made.
    buffer[k] = s.mapping[k].handle;
    buffer[k + 4] = s.mapping[k].logical_page;
  }
}

void ems_mapping_restore(const EmsMapping& buffer) {
  // The pages were mapped before: mapping them again cannot fail.
  for (uint16_t k = 0; k < 4; ++k) std::ignore = ems_map(buffer[k], buffer[k + 4], k);
}

// Here the driver keeps the map itself under the handle, while ems_mapping_save gives the caller a
// copy of the manager's notes.
uint16_t ems_save_page_map(uint16_t handle) { return page_map_call(0x47, handle); }
uint16_t ems_restore_page_map(uint16_t handle) { return page_map_call(0x48, handle); }

}  // namespace storage
