// What DOS keeps of one open file, as its table of open files and its sector
// buffers do: the file's size once asked, and buffers of what was read ahead
// and what the handle wrote lately, so that a seek to the end, a small read of
// bytes near the last ones read, or of bytes just written costs no host call.
// Every write through the handle is applied to it; the caller clears it when
// the file may have changed in another way (a write through another handle, a
// change of its size). A copy of the machine shares its host files with the
// machine it copies, and either may write them: a copy starts with nothing kept.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

class FileCache {
 public:
  static constexpr uint32_t BUFFER_SIZE = 8192;  // reads of less go through a buffer

  FileCache() = default;
  FileCache(const FileCache&) {}
  FileCache& operator=(const FileCache&) {
    clear();
    return *this;
  }

  // The file's size, -1 when not known.
  int64_t size() const { return size_; }
  void set_size(int64_t size) { size_ = size; }
  // Copies into `out` the bytes from `at` that one buffer holds, as many as
  // it holds in a row; the count, 0 when no buffer holds the byte at `at`.
  uint32_t take(uint32_t at, std::span<uint8_t> out);
  // The least recently used buffer, made ready to be filled from `at`; then
  // filled(n) with the count the host gave.
  std::span<uint8_t> fill(uint32_t at);
  void filled(uint32_t count);
  // `bytes` were written at `at`: the buffers that hold any of them take
  // them, a write of at most BUFFER_SIZE bytes is kept in a buffer of its own
  // unless one holds it whole, and a known size grows to hold them.
  void wrote(uint32_t at, std::span<const uint8_t> bytes);
  void clear();  // nothing kept, the size not known

 private:
  struct Buffer {
    std::vector<uint8_t> bytes;
    uint32_t at = 0;    // file offset of bytes[0]
    uint64_t used = 0;  // when it was last used: the oldest is filled next
  };
  Buffer& oldest();

  std::array<Buffer, 4> buffers_;
  Buffer* filling_ = nullptr;
  uint64_t clock_ = 0;
  int64_t size_ = -1;
};

}  // namespace pc
