// The LZW coder of GIF image data: variable-width codes packed least
// significant bit first, framed in data sub-blocks (a count byte 1..255, that
// many bytes; a count of 0 ends the data).
//
//   lzw_decode_start / lzw_decode / lzw_decode_end: read one data stream at
//       the stream's position, up to 32768 bytes per call; a call may end in
//       the middle of a string, the next one delivers the rest first
//   lzw_encode_start / lzw_encode / lzw_encode_end: write one: code size 8, a
//       clear code, a clear code again whenever code 4095 would be assigned;
//       the call that completes the announced total closes the data
//
// The state is the stream's LzwState (storage/lzw_state.h); the tables live in
// memory blocks (MEM_PREFER_CONVENTIONAL):
//   decoder A, 5139 bytes:   sub-block buffer at 0, suffix table at 1034
//   decoder B, 12305 bytes:  prefix table (4096 words) at 0, stack at 8200
//   encoder A, 33820 bytes:  sub-block buffer at 0, hash table at 1034
// Every call maps its blocks once and works on their windows.
//
// Results 1/0 with a StreamStatus in the stream's status. Bad data is a data
// error (STREAM_VOLUME_ERROR): a code size above 11, a 0 count where codes are
// still needed, an end code before the requested count, an undefined code, a
// prefix chain that leaves the table. No access ever leaves its block.
//
// Inaccuracies: a call needs at most one of its blocks in expanded memory at a
// time (all expanded blocks share the one page frame): decoder tables that
// both land there are refused as STREAM_NO_MEMORY, and an expanded
// destination or source while a table block is expanded as
// STREAM_BAD_ARGUMENT.
#pragma once

#include <cstdint>

#include "storage/memory_block.h"
#include "storage/stream.h"

namespace image {

inline constexpr uint16_t LZW_FLUSH = 4096;      // pseudo-code: write out what is pending
inline constexpr uint16_t LZW_NO_PREFIX = 4097;  // encoder: nothing matched yet
inline constexpr uint16_t LZW_EMPTY = 4098;      // undefined table entry / no last code
inline constexpr uint16_t LZW_LARGEST_CODE = 4095;
inline constexpr uint16_t LZW_LARGEST_WIDTH = 12;
inline constexpr uint16_t LZW_LARGEST_CODE_SIZE = 11;  // 2^n + 2 codes must fit the table
inline constexpr uint16_t LZW_MAX_COUNT = 32768;       // bytes per decode or encode call

inline constexpr uint32_t LZW_DECODER_BLOCK_A = 5139;
inline constexpr uint32_t LZW_DECODER_BLOCK_B = 12305;
inline constexpr uint32_t LZW_ENCODER_BLOCK_A = 33820;

[[nodiscard]] uint16_t lzw_decode_start(storage::Stream& stream);
[[nodiscard]] uint16_t lzw_decode(storage::Stream& stream, storage::MemoryBlock& destination,
                                  uint32_t offset, uint16_t count);
void lzw_decode_end(storage::Stream& stream);

[[nodiscard]] uint16_t lzw_encode_start(storage::Stream& stream, uint32_t total);
[[nodiscard]] uint16_t lzw_encode(storage::Stream& stream, storage::MemoryBlock& source,
                                  uint32_t offset, uint16_t count);
// Bytes written since the start (sub-blocks and terminator, not the code
// size byte); 0 when the coder was not active.
uint32_t lzw_encode_end(storage::Stream& stream);

}  // namespace image
