// The LZW coder's state, carried by every stream (the coder itself is
// image/lzw.h). A stream decodes or encodes one data stream at a time; the
// fields persist between calls, so a picture can be decoded row by row.
//
// A packed record with the real-mode widths: its far pointers name the
// tables inside the two memory blocks, refreshed at every coder call.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "storage/memory_block.h"

namespace storage {

#pragma pack(push, 1)
struct LzwState {
  uint16_t code_size;       // n, the byte before the data
  uint16_t clear_code;      // 2^n
  uint16_t end_code;        // 2^n + 1
  uint16_t next_code;       // the next code to define (the decoder runs two ahead)
  uint16_t width;           // current code width, n + 1 .. 12
  uint16_t width_limit;     // 2^width
  uint16_t last_code;       // decoder: previous code, LZW_EMPTY after a clear
  uint16_t prefix;          // encoder: code of the string matched so far
  uint16_t stack_count;     // decoder: bytes left on the output stack
  uint16_t bit_count;       // bits held in bit_buffer
  uint32_t bit_buffer;      // pending bits, least significant first
  uint32_t remaining;       // encoder: bytes still to come before the stream closes
  pc::FarPtr prefix_table;  // decoder: 4096 words
  pc::FarPtr stack;         // decoder: 4105 bytes
  pc::FarPtr suffix_table;  // decoder: 4096 bytes
  pc::FarPtr sub_block;     // count byte, then up to 255 data bytes
  pc::FarPtr hash_table;    // encoder: 8192 double words
  MemoryBlock table_a;      // decoder 5139 bytes, encoder 33820
  MemoryBlock table_b;      // decoder only, 12305 bytes
  uint16_t active;          // 1 while the tables are allocated
  uint32_t bytes_written;   // encoder: sub-block bytes since the start
};
#pragma pack(pop)

}  // namespace storage
