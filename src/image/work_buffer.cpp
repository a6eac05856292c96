/*
 * Ties one conventional-memory block to the object's lifetime and turns the stream's zero or
 * nonzero results into status codes.
 */
#include "image/work_buffer.h"

#include "pc/machine.h"

namespace image {

// block_ must stay declared before ok_, or its initialiser would wipe the fresh allocation.
WorkBuffer::WorkBuffer(uint32_t size)
    : size_(size),
      ok_(storage::block_alloc(block_, size == 0 ? 1 : size, storage::MEM_CONVENTIONAL) != 0) {}

WorkBuffer::~WorkBuffer() {
  if (ok_) storage::block_free(block_);
}

std::span<uint8_t> WorkBuffer::bytes() {
  // Size 0 owns one byte but shows none.
  if (!ok_ || size_ == 0) return {};
  return pc::machine().mem.span(block_.base, size_);
}

uint16_t WorkBuffer::read(storage::Stream& stream, uint32_t offset, uint16_t count) {
  return stream.read(block_, offset, count) ? uint16_t(storage::STREAM_OK) : stream.status;
}

uint16_t WorkBuffer::write(storage::Stream& stream, uint32_t offset, uint16_t count) {
  // An older stream status is ignored on success.
  return stream.write(block_, offset, count) ? uint16_t(storage::STREAM_OK) : stream.status;
}

}  // namespace image
