// The expanded memory driver (int 67h, LIM EMS 4.0), installed as a DOS
// device named "EMMXXXX0" (the name at offset 10 of the vector's segment).
//
//   41h page frame segment (BX = D000h)    42h pages: BX free, DX total
//   43h allocate BX pages -> DX handle     44h map: AL physical, BX logical (FFFFh unmaps), DX
//   handle 45h release handle DX                  46h version (AL = 40h) 47h/48h save/restore the
//   page map for handle DX 4Bh handles in use (BX, handle 0 included)   54h AL=02h total handles
//   (BX) 57h AL=00h move / AL=01h exchange a region described at DS:SI:
//       length (32), then source and destination each: type (8, 0 conventional
//       / 1 expanded), handle (16), offset (16), segment or logical page (16)
//
// Status in AH: 00h ok, 80h internal error, 83h invalid handle, 84h unknown
// function, 85h no more handles, 87h more pages than exist, 88h more pages
// than free, 89h zero pages, 8Ah logical page out of range, 8Bh physical page
// out of range, 8Ch save area full, 8Dh map already saved, 8Eh no saved map,
// 8Fh bad subfunction, 93h region longer than the handle's pages, 95h offset
// past 16383, 96h region over 1 MB, 97h exchange regions overlap, 98h bad
// memory type, A2h conventional region past 1 MB.
//
// Mapping copies a logical page into its physical page of the frame and back
// out when it is unmapped or remapped; a page shown in two physical pages
// writes back only the bytes written through each. Moves work on the backing
// store with the frame written back before and shown again after, so both
// views stay coherent.
// Handle 0 is the system's (no pages); handles live until 45h.
//
// Inaccuracies: no 4.0 functions beyond these; overlapping moves copy as if
// through a buffer (status 92h is not reported).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/wiring.h"

namespace pc {

class Machine;

inline constexpr uint16_t EMS_FRAME_SEGMENT = 0xD000;
inline constexpr uint32_t EMS_PAGE_SIZE = 16384;

// The driver's backing store: its pages and which of them are allocated.
// A page is zeroed as it is allocated, so a free page's bytes are never
// seen, and a copy (a machine's state copied) takes the allocated ones only.
class EmsPages {
 public:
  EmsPages(uint32_t count, bool cleared);
  EmsPages(const EmsPages&) = delete;
  EmsPages& operator=(const EmsPages& other);

  uint32_t count() const { return uint32_t(used_.size()); }
  uint32_t free_count() const;
  bool used(uint32_t p) const { return used_[p]; }
  void allocate(uint32_t p);
  void release(uint32_t p) { used_[p] = false; }
  uint8_t* page(uint32_t p) { return &bytes_[size_t(p) * EMS_PAGE_SIZE]; }
  const uint8_t* page(uint32_t p) const { return &bytes_[size_t(p) * EMS_PAGE_SIZE]; }

 private:
  HostBytes bytes_;
  std::vector<bool> used_;
};

class EmsDriver {
 public:
  // cleared false: the store's bytes start unset (Memory's).
  EmsDriver(Machine& machine, uint32_t pages, uint16_t handles, bool cleared);
  void install();  // device header, name and int 67h
  void service(Regs& r);

  uint32_t free_pages() const;
  uint16_t handles_in_use() const;

 private:
  struct Handle {
    bool used = false;
    std::vector<uint32_t> pages;  // backing page numbers
    std::optional<std::array<std::pair<int, int>, 4>> saved_map;
  };
  struct Mapping {
    int handle = -1;
    int logical = 0;
  };

  [[nodiscard]] uint8_t allocate(uint16_t count, uint16_t& handle);
  [[nodiscard]] uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle);
  uint8_t release(uint16_t handle);
  [[nodiscard]] uint8_t move(uint32_t record_linear, bool exchange);
  void flush(int physical);  // frame -> backing store
  void fill(int physical);   // backing store -> frame

  Link<Machine> m_;
  EmsPages pages_;
  std::vector<Handle> handles_;
  std::array<Mapping, 4> frame_;
  std::array<std::vector<uint8_t>, 4> snapshots_;  // each physical page as last filled or flushed
  std::array<bool, 4> stale_{};  // another copy of its page wrote back since it was filled
};

}  // namespace pc
