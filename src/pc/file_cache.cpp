/*
 * Serves file reads from a few recently used buffers and keeps those buffers in step with writes.
 * When take() finds nothing, fill() hands out a buffer for the host read and filled() settles its
 * length, after which take() can serve it. wrote() patches the buffers that a write overlaps.
 * clock_ counts uses, and the lowest count decides which buffer is replaced.
 */
#include "pc/file_cache.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

bool holds(uint32_t start, size_t count, uint32_t at) {
  return at >= start && uint64_t(at) < uint64_t(start) + count;
}

}  // namespace

uint32_t FileCache::take(uint32_t at, std::span<uint8_t> out) {
  for (Buffer& b : buffers_) {
    if (!holds(b.at, b.bytes.size(), at)) continue;
    // Cut short at the buffer's end: with 8192 bytes held from offset 1000, asking for 100 at 9150
    // gives 8192 - 8150 = 42.
    const size_t n = std::min(out.size(), b.bytes.size() - (at - b.at));
    std::memcpy(out.data(), b.bytes.data() + (at - b.at), n);
    b.used = ++clock_;
    return uint32_t(n);
  }
  return 0;
}

FileCache::Buffer& FileCache::oldest() {
  // An empty buffer is the oldest of all.
  const auto age = [](const Buffer& b) { return b.bytes.empty() ? 0 : b.used; };
  return *std::min_element(buffers_.begin(), buffers_.end(),
                           [&](const Buffer& a, const Buffer& b) { return age(a) < age(b); });
}

std::span<uint8_t> FileCache::fill(uint32_t at) {
  filling_ = &oldest();
  filling_->bytes.resize(BUFFER_SIZE);
  filling_->at = at;
  filling_->used = ++clock_;
  return filling_->bytes;
}

void FileCache::filled(uint32_t count) {
  // Without this cut, holds() would match bytes past a short read that the host never gave.
  filling_->bytes.resize(count);
  filling_ = nullptr;
}

void FileCache::wrote(uint32_t at, std::span<const uint8_t> bytes) {
  const uint64_t end = uint64_t(at) + bytes.size();
  if (size_ >= 0) size_ = std::max(size_, int64_t(end));
  bool held_whole = false;
  for (Buffer& b : buffers_) {
    const uint64_t b_end = uint64_t(b.at) + b.bytes.size();
    const uint64_t from = std::max<uint64_t>(at, b.at), to = std::min(end, b_end);
    if (from >= to) continue;
    std::memcpy(b.bytes.data() + (from - b.at), bytes.data() + (from - at), size_t(to - from));
    b.used = ++clock_;
    held_whole = held_whole || (from == at && to == end);
  }
  if (held_whole || bytes.empty() || bytes.size() > BUFFER_SIZE) return;
  Buffer& b = oldest();
  b.bytes.assign(bytes.begin(), bytes.end());
  b.at = at;
  b.used = ++clock_;
}

void FileCache::clear() {
  for (Buffer& b : buffers_) b.bytes.clear();
  filling_ = nullptr;
  size_ = -1;
}

}  // namespace pc
