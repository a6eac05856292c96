// A short-lived buffer of the image files in conventional memory: the
// descriptors, colour tables and rows that pass between a stream and the
// graphics interface. Freed when it goes out of scope, on every path.
#pragma once

#include <cstdint>
#include <span>

#include "storage/memory_block.h"
#include "storage/stream.h"

namespace image {

class WorkBuffer {
 public:
  explicit WorkBuffer(uint32_t size);
  ~WorkBuffer();
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  bool ok() const { return ok_; }
  storage::MemoryBlock& block() { return block_; }
  pc::FarPtr pointer(uint32_t offset = 0) const { return block_.base.plus(offset); }
  std::span<uint8_t> bytes();

  // count bytes of the stream at `offset` of the buffer: STREAM_OK or the
  // stream's status.
  [[nodiscard]] uint16_t read(storage::Stream& stream, uint32_t offset, uint16_t count);
  [[nodiscard]] uint16_t write(storage::Stream& stream, uint32_t offset, uint16_t count);

 private:
  storage::MemoryBlock block_{};
  uint32_t size_;
  bool ok_;
};

}  // namespace image
