/*
 * Provides the PC's memory as one host allocation, with the block, string and overlapping copies
 * that work on it. An emulated access past 1 MiB raises a machine fault and returns an empty or
 * false result, so the caller goes on running; a failed host allocation aborts instead.
 */
#include "pc/memory.h"

#include <cstdio>
#include <cstdlib>

#include "pc/invariant.h"

namespace pc {

void HostBytes::Free::operator()(uint8_t* p) const { std::free(p); }

// A size of 0 still allocates one byte, so a null pointer can only mean that the allocation
// failed.
HostBytes::HostBytes(size_t n, bool cleared)
    : bytes_(static_cast<uint8_t*>(cleared ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1))),
      size_(n) {
  if (!bytes_) std::abort();  // the host cannot give the PC its memory
}

HostBytes& HostBytes::operator=(const HostBytes& other) {
  KV_VERIFY(size_ == other.size_, "a copied store has the size of its source");
  // The bytes are copied into the existing block, so pointers into this store stay valid.
  std::memcpy(bytes_.get(), other.bytes_.get(), size_);
  return *this;
}

void string_move(uint8_t* destination, const uint8_t* source, uint32_t count, uint32_t unit) {
  // Only a destination inside the source range, above its start, needs the stepwise copy. With
  // unit 1 and the destination one byte above, ABCD becomes AAAA at the destination.
  if (destination <= source || destination >= source + count) {
    std::memmove(destination, source, count);
    return;
  }
  if (unit == 0) unit = 1;
  uint32_t i = 0;
  for (; i + unit <= count; i += unit) std::memmove(destination + i, source + i, unit);
  // The bytes left after the last whole unit: a count of 7 with unit 2 leaves one.
  for (; i < count; ++i) destination[i] = source[i];
}

Memory::Memory(Faults& faults, bool cleared) : bytes_(MEMORY_SIZE, cleared), faults_(faults) {}

std::span<uint8_t> Memory::out_of_range(uint32_t linear, uint32_t n) const {
  char msg[96];
  std::snprintf(msg, sizeof msg, "memory access of %u bytes at linear %05Xh runs past 1 MiB", n,
                linear);
  faults_->raise(msg);
  return {};
}

bool Memory::store(FarPtr p, std::span<const uint8_t> data) {
  auto view = span(p, uint32_t(data.size()));
  // Sizes are compared rather than testing for empty, so storing zero bytes succeeds.
  if (view.size() != data.size()) return false;
  if (!data.empty()) std::memcpy(view.data(), data.data(), data.size());
  return true;
}

bool Memory::load(FarPtr p, std::span<uint8_t> out) {
  auto view = span(p, uint32_t(out.size()));
  if (view.size() != out.size()) return false;
  if (!out.empty()) std::memcpy(out.data(), view.data(), out.size());
  return true;
}

std::string Memory::read_cstring(FarPtr p, uint32_t max_len) {
  std::string s;
  uint32_t a = p.linear();
  for (uint32_t i = 0; i < max_len; ++i) {
    // Checked byte by byte, so a string that ends just below 1 MiB is read without a fault.
    if (a + i >= MEMORY_SIZE) {
      out_of_range(a + i, 1);
      return {};
    }
    char c = char(bytes_[a + i]);
    if (c == 0) return s;
    s.push_back(c);
  }
  // The terminator counts towards max_len: with 256, the longest string accepted has 255
  // characters.
  char msg[96];
  std::snprintf(msg, sizeof msg, "string at linear %05Xh has no end within %u bytes", a, max_len);
  faults_->raise(msg);
  return {};
}

bool Memory::write_cstring(FarPtr p, std::string_view s) {
  // The terminator is part of the checked view, so a string that does not fit is not written in
  // part.
  auto view = span(p, uint32_t(s.size() + 1));
  if (view.empty()) return false;
  std::memcpy(view.data(), s.data(), s.size());
  view[s.size()] = 0;
  return true;
}

}  // namespace pc
