// Streams: the one way the program reads and writes files.
//
// With no volume current a path names a DOS file (int 21h through the C
// runtime); with one, it is resolved inside the current volume and the
// stream walks the file's chunk chain in the volume file, borrowing the
// volume's DOS handle. Data always moves between the file and a MemoryBlock
// at a 32-bit offset, straight through the block's window.
//
// read, read_long and write are real virtual operations, in that slot
// order; file objects derive from Stream and keep them. Results 1 or 0,
// with the reason in `status` (a StreamStatus).
//
// Inaccuracies: streams are host objects (new and delete, the host's table
// of virtual operations) rather than far-heap records; a write of 0 bytes
// never reaches DOS, which would take it as "cut the file here".
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/lzw_state.h"
#include "storage/memory_block.h"
#include "storage/volume_format.h"

namespace storage {

enum StreamStatus : uint16_t {
  STREAM_OK = 4096,
  STREAM_NO_SPACE = 4097,
  STREAM_VOLUME_ERROR = 4098,
  STREAM_BAD_ARGUMENT = 4099,
  STREAM_NO_DIRECTORY = 4100,
  STREAM_NO_ENTRY = 4101,
  STREAM_NOT_FOUND = 4102,
  STREAM_WRITE_ERROR = 4103,
  STREAM_READ_ERROR = 4104,
  STREAM_NO_MEMORY = 4105,
};

enum StreamKind : uint8_t {
  KIND_DOS_FILE = 240,
  KIND_VOLUME_FILE = 241,
};

enum StreamMode : uint16_t {
  STREAM_READ = 256,
  STREAM_WRITE = 257,
  STREAM_READ_WRITE = 258,
};

enum SeekOrigin : uint16_t {
  SEEK_FROM_START = 337,
  SEEK_FROM_CURRENT = 338,
  SEEK_FROM_END = 339,
};

// stream_close flags: bit 0 frees the object.
inline constexpr uint16_t STREAM_CLOSE_FREE = 1;
inline constexpr uint16_t STREAM_CLOSE_AND_FREE = 3;

// read_long moves 16 KB pieces: each fits the window of an expanded block.
inline constexpr uint32_t STREAM_PIECE = 16384;

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  [[nodiscard]] virtual uint16_t read(MemoryBlock& block, uint32_t offset, uint16_t count);
  [[nodiscard]] virtual uint16_t read_long(MemoryBlock& block, uint32_t offset, uint32_t count);
  [[nodiscard]] virtual uint16_t write(MemoryBlock& block, uint32_t offset, uint16_t count);

  uint8_t kind = 0;
  int16_t handle = -1;  // the file's own handle, or the volume file's
  uint16_t status = 0;
  ChunkHeader chunk{};     // the current chunk's header (volume file)
  uint32_t chunk_pos = 0;  // where that header lies in the volume file
  uint32_t first_chunk_pos = 0;
  uint16_t mode = 0;
  LzwState lzw{};
  uint32_t chunk_offset = 0;  // position within the current chunk's data
};

// The stream (a new one when `stream` is null; null only if none could be
// made), also when the open failed: check `status`, then stream_close it.
Stream* stream_open(Stream* stream, std::string_view path, uint16_t mode);
Stream* stream_create(Stream* stream, std::string_view path);
void stream_close(Stream* stream, uint16_t flags);
[[nodiscard]] uint16_t stream_seek(Stream& stream, uint32_t offset, uint16_t origin);
uint32_t stream_size(Stream& stream);

}  // namespace storage
