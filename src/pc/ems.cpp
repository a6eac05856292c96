/*
 * Serves int 67h from a backing store of 16 KB pages: service() picks the function by AH, runs it
 * and leaves a status in AH. The page frame holds copies, not the pages themselves, so flush()
 * carries written bytes back to the store and fill() brings a page in. A change of mapping
 * therefore runs flush under the old mapping, then sets the new one, then fills; release() alone
 * skips this, since its pages are given up. Each physical page has a snapshot, against which
 * flush() finds what the program wrote.
 */
#include "pc/ems.h"

#include <algorithm>
#include <cstring>

#include "pc/invariant.h"
#include "pc/machine.h"

namespace pc {

namespace {
// The stub shares the device header's segment, so the segment of the vector also leads to the
// device name; offset 20h lies past the header's 18 bytes.
constexpr FarPtr INT67_ENTRY{0x0020, EMS_DEVICE_SEGMENT};
constexpr uint8_t OK = 0x00, INVALID_HANDLE = 0x83, UNKNOWN_FUNCTION = 0x84, NO_HANDLES = 0x85,
                  TOO_MANY_PAGES = 0x87, NOT_ENOUGH_FREE = 0x88, ZERO_PAGES = 0x89,
                  LOGICAL_RANGE = 0x8A, PHYSICAL_RANGE = 0x8B, MAP_SAVED = 0x8D,
                  NO_SAVED_MAP = 0x8E, BAD_SUBFUNCTION = 0x8F, REGION_TOO_LONG = 0x93,
                  OFFSET_RANGE = 0x95, OVER_1MB = 0x96, EXCHANGE_OVERLAP = 0x97, BAD_TYPE = 0x98,
                  CONVENTIONAL_WRAP = 0xA2;
constexpr uint32_t FRAME_LINEAR = uint32_t(EMS_FRAME_SEGMENT) * 16;
}  // namespace

EmsPages::EmsPages(uint32_t count, bool cleared)
    : bytes_(size_t(count) * EMS_PAGE_SIZE, cleared), used_(count) {}

EmsPages& EmsPages::operator=(const EmsPages& other) {
  // Pages are copied by number into the existing buffer, so a larger source would run past its
  // end.
  KV_VERIFY(count() == other.count(), "a copied EMS store has the size of its source");
  // Free pages keep the target's old bytes, which allocate() wipes before a handle gets them.
  for (uint32_t p = 0; p < count(); ++p)
    if (other.used_[p]) std::memcpy(page(p), other.page(p), EMS_PAGE_SIZE);
  used_ = other.used_;
  return *this;
}

uint32_t EmsPages::free_count() const {
  return uint32_t(std::count(used_.begin(), used_.end(), false));
}

void EmsPages::allocate(uint32_t p) {
  used_[p] = true;
  std::memset(page(p), 0, EMS_PAGE_SIZE);
}

EmsDriver::EmsDriver(Machine& machine, uint32_t pages, uint16_t handles, bool cleared)
    : m_(machine), pages_(pages, cleared), handles_(handles) {
  for (auto& snapshot : snapshots_) snapshot.resize(EMS_PAGE_SIZE);
  if (!handles_.empty()) handles_[0].used = true;  // the operating system's handle, no pages
}

void EmsDriver::install() {
  if (pages_.count() == 0) return;  // no driver: the vector keeps the BIOS's bare iret
  Memory& mem = m_->mem;
  const FarPtr header{0, EMS_DEVICE_SEGMENT};
  mem.write32(header, 0xFFFFFFFF);      // next device
  mem.write16(header.plus(4), 0xC000);  // character device, IOCTL
  mem.write16(header.plus(6), 0x0012);  // strategy
  mem.write16(header.plus(8), 0x0014);  // interrupt
  mem.store(header.plus(10),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("EMMXXXX0"), 8));
  // The routine captures this, so the driver must stay at its address for as long as int 67h can
  // be called.
  Routines::write_stub(mem.span(INT67_ENTRY, STUB_SIZE),
                       m_->routines.add([this](Regs& r, std::span<const uint16_t>) { service(r); }),
                       StubReturn::IRET);
  mem.write_far({0x67 * 4, 0}, INT67_ENTRY);
}

uint32_t EmsDriver::free_pages() const { return pages_.free_count(); }

uint16_t EmsDriver::handles_in_use() const {
  return uint16_t(
      std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.used; }));
}

void EmsDriver::service(Regs& r) {
  // Charged before the dispatch, so a call that fails costs the same time.
  m_->cpu.spend_ns(m_->profile().ems_call_ns);
  uint8_t status = OK;
  switch (r.ah()) {
    case 0x40: break;
    case 0x41: r.bx = EMS_FRAME_SEGMENT; break;
    case 0x42:
      r.bx = uint16_t(free_pages());
      r.dx = uint16_t(pages_.count());
      break;
    case 0x43: {
      uint16_t handle = 0;
      status = allocate(r.bx, handle);
      if (status == OK) r.dx = handle;
      break;
    }
    case 0x44: status = map(r.al(), r.bx, r.dx); break;
    case 0x45: status = release(r.dx); break;
    case 0x46: r.set_al(0x40); break;
    case 0x47:
    case 0x48: {
      // Handle 0 counts as used, so the system's handle can hold a saved map although it owns no
      // pages.
      if (r.dx >= handles_.size() || !handles_[r.dx].used) {
        status = INVALID_HANDLE;
        break;
      }
      Handle& h = handles_[r.dx];
      if (r.ah() == 0x47) {
        if (h.saved_map) {
          status = MAP_SAVED;
          break;
        }
        std::array<std::pair<int, int>, 4> saved;
        // Only the page numbers are saved, not the bytes; an unmapped page is saved as handle -1.
        for (int k = 0; k < 4; ++k) saved[k] = {frame_[k].handle, frame_[k].logical};
        h.saved_map = saved;
      } else {
        if (!h.saved_map) {
          status = NO_SAVED_MAP;
          break;
        }
        for (int k = 0; k < 4; ++k) {
          // Has to run while frame_[k] still names the old page, or the bytes would go back to the
          // wrong one.
          flush(k);
          const auto [handle, logical] = (*h.saved_map)[k];
          // The saved handle may have been released since, or given out again with fewer pages. A
          // saved logical page 5 of a handle that now has 4 pages leaves the physical page
          // unmapped.
          const bool valid = handle >= 0 && size_t(handle) < handles_.size() &&
                             handles_[handle].used &&
                             size_t(logical) < handles_[handle].pages.size();
          frame_[k] = valid ? Mapping{handle, logical} : Mapping{};
          fill(k);
        }
        // The save area is free again, so the next 47h for this handle succeeds.
        h.saved_map.reset();
      }
      break;
    }
    case 0x4B: r.bx = handles_in_use(); break;
    case 0x54:
      if (r.al() == 0x02) r.bx = uint16_t(handles_.size());
      else status = BAD_SUBFUNCTION;
      break;
    case 0x57:
      if (r.al() > 1) status = BAD_SUBFUNCTION;
      else status = move(FarPtr{r.si, r.ds}.linear(), r.al() == 1);
      break;
    default: status = UNKNOWN_FUNCTION; break;
  }
  // AH is set last because the shared case for 47h and 48h reads the function number from it
  // again.
  r.set_ah(status);
}

uint8_t EmsDriver::allocate(uint16_t count, uint16_t& handle) {
  if (count == 0) return ZERO_PAGES;
  // Tested before the free count to tell the two errors apart: with 64 pages of which 10 are free,
  // asking for 65 gives 87h and asking for 11 gives 88h.
  if (count > pages_.count()) return TOO_MANY_PAGES;
  if (count > free_pages()) return NOT_ENOUGH_FREE;
  auto it =
      std::find_if(handles_.begin() + 1, handles_.end(), [](const Handle& h) { return !h.used; });
  if (it == handles_.end()) return NO_HANDLES;
  it->used = true;
  it->pages.clear();
  it->saved_map.reset();
  // The pages need not be neighbours. Their order in the list is the logical numbering: if backing
  // pages 0 and 2 are the first free ones, logical page 1 is backing page 2. The check of the free
  // count above guarantees that the loop finds enough.
  for (uint32_t p = 0; p < pages_.count() && it->pages.size() < count; ++p)
    if (!pages_.used(p)) {
      pages_.allocate(p);
      it->pages.push_back(p);
    }
  handle = uint16_t(it - handles_.begin());
  return OK;
}

uint8_t EmsDriver::map(uint8_t physical, uint16_t logical, uint16_t handle) {
  if (handle >= handles_.size() || !handles_[handle].used) return INVALID_HANDLE;
  if (physical > 3) return PHYSICAL_RANGE;
  if (logical != 0xFFFF && logical >= handles_[handle].pages.size()) return LOGICAL_RANGE;
  // FFFFh gives the default mapping, handle -1, which flush() and fill() skip.
  const Mapping wanted = logical == 0xFFFF ? Mapping{} : Mapping{handle, logical};
  // Mapping what already shows is a no-op, unless a copy of the same page in
  // another physical page has since written back newer bytes.
  if (frame_[physical].handle == wanted.handle && frame_[physical].logical == wanted.logical &&
      !stale_[physical])
    return OK;
  flush(physical);
  frame_[physical] = wanted;
  fill(physical);
  return OK;
}

uint8_t EmsDriver::release(uint16_t handle) {
  if (handle == 0 || handle >= handles_.size() || !handles_[handle].used) return INVALID_HANDLE;
  // The mappings must go before the page list does: flush() and fill() index that list without a
  // check.
  for (auto& f : frame_)
    if (f.handle == handle) f = Mapping{};  // the frame keeps showing the old bytes
  for (uint32_t p : handles_[handle].pages) pages_.release(p);
  handles_[handle] = Handle{};
  return OK;
}

void EmsDriver::flush(int physical) {
  const Mapping& f = frame_[physical];
  if (f.handle < 0) return;
  uint8_t* store = pages_.page(handles_[f.handle].pages[f.logical]);
  uint8_t* shown = m_->mem.raw() + FRAME_LINEAR + physical * EMS_PAGE_SIZE;
  uint8_t* snapshot = snapshots_[physical].data();
  // Only what was written through this physical page goes back: the same
  // logical page may show in another one too, and neither copy may undo
  // what was written through the other.
  bool wrote = false;
  // Eight bytes at a time pass quickly over unchanged parts; only a group that differs is compared
  // byte by byte. If one byte of it went from 7 to 9, that byte alone is stored and the other
  // seven keep what the store has.
  for (uint32_t i = 0; i < EMS_PAGE_SIZE; i += 8) {
    uint64_t now, then;
    std::memcpy(&now, shown + i, 8);
    std::memcpy(&then, snapshot + i, 8);
    if (now == then) continue;
    wrote = true;
    for (uint32_t b = i; b < i + 8; ++b)
      if (shown[b] != snapshot[b]) store[b] = shown[b];
  }
  // Without this the next flush would store the same bytes again, over anything newer written
  // through another copy.
  std::memcpy(snapshot, shown, EMS_PAGE_SIZE);
  if (wrote)
    for (int k = 0; k < 4; ++k)
      if (k != physical && frame_[k].handle == f.handle && frame_[k].logical == f.logical)
        stale_[k] = true;
}

// Overwrites the physical page, so the caller flushes it first. An unmapped page is left showing
// its old bytes.
void EmsDriver::fill(int physical) {
  const Mapping& f = frame_[physical];
  if (f.handle < 0) return;
  for (int k = 0; k < 4; ++k)  // the same page shown twice: take in what the other copy has
    if (k != physical && frame_[k].handle == f.handle && frame_[k].logical == f.logical) flush(k);
  const uint8_t* store = pages_.page(handles_[f.handle].pages[f.logical]);
  std::memcpy(m_->mem.raw() + FRAME_LINEAR + physical * EMS_PAGE_SIZE, store, EMS_PAGE_SIZE);
  // From here on, a difference from the snapshot means a write by the program.
  std::memcpy(snapshots_[physical].data(), store, EMS_PAGE_SIZE);
  // Cleared last, since the flush of another copy above may just have set it.
  stale_[physical] = false;
}

uint8_t EmsDriver::move(uint32_t record, bool exchange) {
  Memory& mem = m_->mem;
  struct Region {
    uint8_t type;
    uint16_t handle, offset, segment;
    uint32_t linear() const { return uint32_t(segment) * 16 + offset; }
  };
  const uint32_t length = mem.read32_linear(record);
  auto region = [&](uint32_t at) {
    return Region{mem.read8_linear(at), mem.read16_linear(at + 1), mem.read16_linear(at + 3),
                  mem.read16_linear(at + 5)};
  };
  // A region takes 7 bytes (1 + 2 + 2 + 2), so the second one starts at 4 + 7 = 11.
  const Region src = region(record + 4), dst = region(record + 11);
  if (length > 0x100000) return OVER_1MB;
  // Both regions are checked before a byte moves, so a refused call changes neither.
  for (const Region& g : {src, dst}) {
    if (g.type > 1) return BAD_TYPE;
    if (g.type == 0) {
      // A region may end exactly at 1 MB: from F000:FFFF a length of 1 passes and 2 gives A2h.
      if (uint64_t(g.linear()) + length > MEMORY_SIZE) return CONVENTIONAL_WRAP;
      continue;
    }
    if (g.handle >= handles_.size() || !handles_[g.handle].used) return INVALID_HANDLE;
    if (g.offset >= EMS_PAGE_SIZE) return OFFSET_RANGE;
    const size_t pages = handles_[g.handle].pages.size();
    if (g.segment >= pages) return LOGICAL_RANGE;
    // With 2 pages (32768 bytes), logical page 1 and offset 16000 start at 32384, so 384 bytes fit
    // and 385 give 93h.
    if (uint64_t(g.segment) * EMS_PAGE_SIZE + g.offset + length > pages * EMS_PAGE_SIZE)
      return REGION_TOO_LONG;
  }
  auto absolute = [](const Region& g) { return uint64_t(g.segment) * EMS_PAGE_SIZE + g.offset; };
  // Expanded regions of different handles share no backing page, so only regions of the same kind
  // and handle are compared.
  if (exchange && src.type == dst.type && (src.type == 0 || src.handle == dst.handle)) {
    const uint64_t a = src.type == 0 ? src.linear() : absolute(src);
    const uint64_t b = dst.type == 0 ? dst.linear() : absolute(dst);
    if (a < b + length && b < a + length && length) return EXCHANGE_OVERLAP;
  }
  // The move works on the backing store: what the frame shows goes back
  // first and is shown again after, so both views stay the same.
  for (int k = 0; k < 4; ++k) flush(k);
  // Walk a region in runs that are contiguous in host memory.
  auto for_runs = [&](const Region& g, auto&& fn) {
    uint32_t done = 0;
    while (done < length) {
      uint8_t* p;
      uint32_t run;
      if (g.type == 0) {
        p = mem.raw() + g.linear() + done;
        run = length - done;
      } else {
        const uint64_t pos = absolute(g) + done;
        const uint32_t in_page = uint32_t(pos % EMS_PAGE_SIZE);
        p = pages_.page(handles_[g.handle].pages[pos / EMS_PAGE_SIZE]) + in_page;
        // A run stops at the page's end because the next logical page may lie elsewhere in the
        // store: 1000 bytes from offset 16000 go as 384 and then 616.
        run = std::min(length - done, EMS_PAGE_SIZE - in_page);
      }
      fn(p, done, run);
      done += run;
    }
  };
  // The whole source is read before anything is written, so a move between overlapping regions
  // still delivers the original bytes.
  std::vector<uint8_t> from(length), to;
  for_runs(src, [&](uint8_t* p, uint32_t at, uint32_t n) { std::memcpy(&from[at], p, n); });
  if (exchange) {
    to.resize(length);
    // The destination too is read before either region is overwritten.
    for_runs(dst, [&](uint8_t* p, uint32_t at, uint32_t n) { std::memcpy(&to[at], p, n); });
    for_runs(src, [&](uint8_t* p, uint32_t at, uint32_t n) { std::memcpy(p, &to[at], n); });
  }
  for_runs(dst, [&](uint8_t* p, uint32_t at, uint32_t n) { std::memcpy(p, &from[at], n); });
  for (int k = 0; k < 4; ++k) fill(k);
  // An exchange pays for both directions. Multiplying before dividing matters: length / 1024 alone
  // would make a move under 1 KB free.
  m_->cpu.spend_ns(uint64_t(length) * (exchange ? 2 : 1) * m_->profile().ems_copy_ns_per_kb / 1024);
  return OK;
}

}  // namespace pc
