// Machines for the image tests: files on the C: drive, streams and blocks,
// a bitmap as the drawing target, and a reference LZW stream builder for
// data our own encoder never makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "support/machine_fixture.h"

namespace imagetest {

class ImageTest : public kvtest::MachineTest {
 protected:
  void SetUp() override;

  void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> read_file(const std::string& name);
  std::string host_path(const std::string& name) { return (drive_ / name).string(); }

  // A conventional block filled with `fill`.
  storage::MemoryBlock alloc(uint32_t size, uint8_t fill = 0);
  std::vector<uint8_t> bytes_of(storage::MemoryBlock& block, uint32_t offset, uint32_t count);
  void store(storage::MemoryBlock& block, uint32_t offset, const std::vector<uint8_t>& bytes);

  // A width x height bitmap (shared record 0), made the drawing target.
  void select_bitmap(uint16_t width, uint16_t height, uint8_t fill = 0);
  std::vector<uint8_t> bitmap_pixels();
  std::vector<uint8_t> bitmap_palette();  // 768 bytes, components 0..63
  void set_bitmap(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette);

  // Bytes from a stream opened for reading on `name` through the LZW decoder,
  // in calls of the given sizes; empty + the status on failure.
  struct Decoded {
    std::vector<uint8_t> bytes;
    uint16_t status = 0;
    bool ok = false;
  };
  Decoded decode_file(const std::string& name, const std::vector<uint16_t>& calls);
  // The LZW data stream (code-size byte onwards) our encoder writes for data,
  // given in calls of the sizes listed (their sum is the total).
  std::vector<uint8_t> encode_bytes(const std::vector<uint8_t>& data,
                                    const std::vector<uint16_t>& calls);
};

// How the reference builder treats a full table.
enum class FullTable {
  CLEAR_AT_4095,  // the common way: code 4095 is never assigned
  CLEAR_AT_4096,  // assigns 4095, then clears
  DEFERRED,       // never clears again: 12-bit codes with no new entries
};

struct ReferenceOptions {
  uint8_t code_size = 8;
  bool clear_first = true;
  FullTable full = FullTable::CLEAR_AT_4095;
  uint8_t sub_block = 255;  // data bytes per sub-block
};

// Code-size byte, sub-blocks, 0 terminator.
std::vector<uint8_t> reference_lzw(const std::vector<uint8_t>& data,
                                   const ReferenceOptions& options = {});

// Codes of the given widths packed least significant bit first, framed in
// sub-blocks of up to 255 bytes, after the code-size byte, with the 0 count.
std::vector<uint8_t> pack_codes(uint8_t code_size,
                                const std::vector<std::pair<uint16_t, uint8_t>>& codes,
                                bool terminate = true);

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, unsigned modulo = 256);

}  // namespace imagetest
