/*
 * Hands out blocks of 16-byte paragraphs from two maps keyed by first paragraph. farmalloc() moves
 * a range from free_ to used_ and returns any remainder to free_; farfree() moves it back and
 * merges it with the free ranges that touch it, so no two free ranges ever adjoin.
 */
#include "pc/far_heap.h"

#include <cstdio>

namespace pc {

// The start rounds up and the end down, keeping the heap inside its bounds: a start of 1001h
// becomes paragraph 101h.
FarHeap::FarHeap(Faults& faults, uint32_t start_linear, uint32_t end_linear)
    : faults_(faults), start_para_((start_linear + 15) / 16), end_para_(end_linear / 16) {
  if (end_para_ > start_para_) free_[start_para_] = end_para_ - start_para_;
}

FarPtr FarHeap::farmalloc(uint32_t size) {
  if (size == 0) return {};
  // 17 bytes take 2 paragraphs; the 64-bit sum keeps sizes near 4 GB from wrapping to a small
  // block.
  const uint32_t paras = uint32_t((uint64_t(size) + 15) / 16);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < paras) continue;
    const uint32_t para = it->first;
    const uint32_t left = it->second - paras;
    free_.erase(it);
    if (left) free_[para + paras] = left;
    used_[para] = paras;
    return {0, uint16_t(para)};
  }
  return {};
}

void FarHeap::farfree(FarPtr p) {
  if (p.is_null()) return;
  const uint32_t linear = p.linear();
  // Blocks are found by linear address, so another segment and offset for the same block's start
  // also frees it.
  auto it = linear % 16 == 0 ? used_.find(linear / 16) : used_.end();
  if (it == used_.end()) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "farfree of %04X:%04X, which the far heap did not give out",
                  p.seg, p.off);
    faults_->raise(msg);
    return;
  }
  uint32_t para = it->first, paras = it->second;
  used_.erase(it);
  auto next = free_.lower_bound(para);
  if (next != free_.end() && next->first == para + paras) {
    paras += next->second;
    next = free_.erase(next);
  }
  // After the erase, next is still the first free range above the block, so the one before it is
  // the lower neighbour.
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == para) {
      prev->second += paras;
      return;
    }
  }
  free_[para] = paras;
}

uint32_t FarHeap::free_bytes() const {
  uint32_t sum = 0;
  for (auto& [para, paras] : free_) sum += paras * 16;
  return sum;
}

uint32_t FarHeap::largest_free() const {
  uint32_t best = 0;
  for (auto& [para, paras] : free_) best = std::max(best, paras * 16);
  return best;
}

}  // namespace pc
