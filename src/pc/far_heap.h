// The C runtime's far heap (farmalloc / farfree) over conventional memory.
//
// First fit in address order, freed neighbours coalesce, paragraph
// granularity. Results are normalised pointers (offset 0). The bookkeeping
// lives outside emulated memory, so a program that overruns a block cannot
// corrupt the heap itself. Freeing a pointer the heap never gave out is a
// machine fault and changes nothing.
#pragma once

#include <cstdint>
#include <map>

#include "pc/far_ptr.h"
#include "pc/faults.h"
#include "pc/wiring.h"

namespace pc {

class FarHeap {
 public:
  FarHeap(Faults& faults, uint32_t start_linear, uint32_t end_linear);

  [[nodiscard]] FarPtr farmalloc(
      uint32_t size);      // null when no free range is large enough, or size 0
  void farfree(FarPtr p);  // null is ignored, as the C runtime does

  uint32_t free_bytes() const;    // sum of every free range
  uint32_t largest_free() const;  // the largest single request that can succeed
  uint32_t start() const { return start_para_ * 16; }
  uint32_t end() const { return end_para_ * 16; }

 private:
  Link<Faults> faults_;
  uint32_t start_para_, end_para_;
  std::map<uint32_t, uint32_t> free_;  // paragraph -> length in paragraphs
  std::map<uint32_t, uint32_t> used_;
};

}  // namespace pc
