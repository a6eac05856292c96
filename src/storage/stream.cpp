#include "storage/stream.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "pc/c_runtime.h"
#include "storage/volume.h"

namespace storage {

namespace {

constexpr uint32_t CHUNK_DATA = sizeof(ChunkHeader);  // a chunk's data follows its header

// The chunks one walk along a chain has reached: a chain that comes back to
// one of them is damaged and ends the walk instead of looping.
class ChainWalk {
 public:
  explicit ChainWalk(uint32_t start) : start_(start) {}
  bool first_visit(uint32_t position) {
    if (seen_.empty()) seen_.insert(start_);
    return seen_.insert(position).second;
  }

 private:
  uint32_t start_;
  std::unordered_set<uint32_t> seen_;
};

// Moves the stream to the start of the next chunk of its chain; false at
// the end of the chain, on a cycle or when the header cannot be read.
bool next_chunk(Stream& s, ChainWalk& walk) {
  const uint32_t next = s.chunk.next;
  if (next == 0 || !walk.first_visit(next)) return false;
  if (!chunk_read(s.handle, next, s.chunk)) return false;
  s.chunk_pos = next;
  s.chunk_offset = 0;
  return true;
}

uint32_t room(const Stream& s) {
  return s.chunk.length > s.chunk_offset ? s.chunk.length - s.chunk_offset : 0;
}

uint32_t data_position(const Stream& s) { return s.chunk_pos + CHUNK_DATA + s.chunk_offset; }

uint16_t fail(Stream& s, uint16_t status) {
  s.status = status;
  return 0;
}

// The sum of the chunk lengths of the stream's chain.
bool chain_length(const Stream& s, uint32_t& total) {
  ChunkHeader header{};
  uint32_t position = s.first_chunk_pos;
  ChainWalk walk(position);
  total = 0;
  for (;;) {
    if (!chunk_read(s.handle, position, header)) return false;
    total += header.length;
    if (header.next == 0) return true;
    if (!walk.first_visit(header.next)) return false;
    position = header.next;
  }
}

// The size of a volume file; the current chunk's header is read back after the walk.
bool volume_file_size(Stream& s, uint32_t& size) {
  return chain_length(s, size) && chunk_read(s.handle, s.chunk_pos, s.chunk);
}

// The position at the file's start, in `mode`: the last step of open and create.
void start(Stream& s, uint16_t mode) {
  s.first_chunk_pos = s.chunk_pos;
  s.mode = mode;
  s.chunk_offset = 0;
  s.status = STREAM_OK;
}

void open_volume_file(Stream& s, VolumeLookup found, uint16_t mode) {
  if (found.status != STREAM_OK) {
    s.status = found.status;
    return;
  }
  s.chunk_pos = found.position;
  if (!chunk_read(s.handle, s.chunk_pos, s.chunk)) {
    s.status = STREAM_VOLUME_ERROR;
    return;
  }
  start(s, mode);
}

// stream_open and stream_create: inside the current volume, or a DOS file.
Stream* construct(Stream* stream, std::string_view path, uint16_t mode, bool create) {
  if (stream == nullptr) stream = new (std::nothrow) Stream;
  if (stream == nullptr) return nullptr;
  Stream& s = *stream;
  const int16_t volume = volume_current();
  if (volume != -1) {
    s.kind = KIND_VOLUME_FILE;
    s.handle = volume;  // first, so that closing a failed open never closes the volume
    open_volume_file(s, create ? volume_create_file(path) : volume_open_file(path), mode);
    return stream;
  }
  s.kind = KIND_DOS_FILE;
  s.handle = -1;  // a failed open leaves nothing for stream_close to close
  if (mode != STREAM_READ && mode != STREAM_WRITE && mode != STREAM_READ_WRITE) {
    s.status = STREAM_BAD_ARGUMENT;
    return stream;
  }
  uint16_t handle = 0;
  const uint16_t error = create
                             ? pc::c_runtime::dos_create(path, handle)
                             : pc::c_runtime::dos_open(path, uint8_t(mode - STREAM_READ), handle);
  if (error != 0) {
    s.status = create ? STREAM_NO_SPACE : STREAM_NOT_FOUND;
    return stream;
  }
  s.handle = int16_t(handle);
  start(s, mode);
  return stream;
}

bool readable(const Stream& s) { return s.mode == STREAM_READ || s.mode == STREAM_READ_WRITE; }
bool writable(const Stream& s) { return s.mode == STREAM_WRITE || s.mode == STREAM_READ_WRITE; }

uint16_t read_volume(Stream& s, pc::FarPtr window, uint16_t count) {
  ChainWalk walk(s.chunk_pos);
  uint32_t done = 0;
  while (done < count) {
    if (room(s) > 0) {
      const uint16_t n = uint16_t(std::min<uint32_t>(room(s), count - done));
      if (!volume_read_at(s.handle, data_position(s), window.plus(done), n))
        return fail(s, STREAM_READ_ERROR);
      s.chunk_offset += n;
      done += n;
    } else if (!next_chunk(s, walk)) {
      return fail(s, STREAM_READ_ERROR);
    }
  }
  s.status = STREAM_OK;
  return 1;
}

uint16_t write_volume(Stream& s, pc::FarPtr window, uint16_t count) {
  if (!chunk_read(s.handle, s.chunk_pos, s.chunk)) return fail(s, STREAM_VOLUME_ERROR);
  if (count <= room(s)) {
    if (!volume_write_at(s.handle, data_position(s), window, count))
      return fail(s, STREAM_WRITE_ERROR);
    s.chunk_offset += count;
    s.status = STREAM_OK;
    return 1;
  }
  ChainWalk walk(s.chunk_pos);
  uint32_t done = 0;
  while (done < count) {
    if (room(s) > 0) {
      const uint16_t n = uint16_t(std::min<uint32_t>(room(s), count - done));
      if (!volume_write_at(s.handle, data_position(s), window.plus(done), n))
        return fail(s, STREAM_WRITE_ERROR);
      s.chunk_offset += n;
      done += n;
      continue;
    }
    if (s.chunk.next != 0) {
      if (!next_chunk(s, walk)) return fail(s, STREAM_READ_ERROR);
      continue;
    }
    const uint16_t n = uint16_t(count - done);
    const uint32_t length = volume_file_length(s.handle);
    if (length == data_position(s)) {
      // The last chunk ends the volume file: it grows in place.
      s.chunk.length += n;
      if (!chunk_write(s.handle, s.chunk_pos, s.chunk) ||
          !volume_write_at(s.handle, data_position(s), window.plus(done), n))
        return fail(s, STREAM_WRITE_ERROR);
      s.chunk_offset += n;
    } else {
      // Other data follows: the rest goes to a new chunk at the end, linked from this one.
      s.chunk.next = length;
      if (!chunk_write(s.handle, s.chunk_pos, s.chunk)) return fail(s, STREAM_WRITE_ERROR);
      const uint32_t appended = volume_append_chunk(s.handle);
      if (appended == 0) return fail(s, STREAM_NO_SPACE);
      s.chunk_pos = appended;
      s.chunk = {CHUNK_MARKER, n, 0};
      s.chunk_offset = 0;
      if (!chunk_write(s.handle, s.chunk_pos, s.chunk) ||
          !volume_write_at(s.handle, data_position(s), window.plus(done), n))
        return fail(s, STREAM_WRITE_ERROR);
      s.chunk_offset = n;
    }
    done = count;
  }
  s.status = STREAM_OK;
  return 1;
}

// Walks from the current chunk until `distance` lies within one.
uint16_t seek_along_chain(Stream& s, uint32_t distance) {
  ChainWalk walk(s.chunk_pos);
  while (distance > s.chunk.length) {
    const uint32_t length = s.chunk.length;
    if (!next_chunk(s, walk)) return fail(s, STREAM_READ_ERROR);
    distance -= length;
  }
  s.chunk_offset = distance;
  return 1;
}

uint16_t seek_from_start(Stream& s, uint32_t distance) {
  s.chunk_pos = s.first_chunk_pos;
  if (!chunk_read(s.handle, s.chunk_pos, s.chunk)) return fail(s, STREAM_VOLUME_ERROR);
  return seek_along_chain(s, distance);
}

}  // namespace

uint16_t Stream::read(MemoryBlock& block, uint32_t offset, uint16_t count) {
  if (!readable(*this)) return fail(*this, STREAM_READ_ERROR);
  if (!block_map(block, offset)) return fail(*this, STREAM_READ_ERROR);
  if (kind == KIND_VOLUME_FILE) return read_volume(*this, block.window, count);
  uint16_t done = 0;
  if (pc::c_runtime::dos_read(uint16_t(handle), block.window, count, done) != 0 || done != count)
    return fail(*this, STREAM_READ_ERROR);
  status = STREAM_OK;
  return 1;
}

uint16_t Stream::read_long(MemoryBlock& block, uint32_t offset, uint32_t count) {
  for (uint32_t i = 0; i < count / STREAM_PIECE; ++i)
    if (!read(block, offset + i * STREAM_PIECE, uint16_t(STREAM_PIECE))) return 0;
  return read(block, offset + count / STREAM_PIECE * STREAM_PIECE, uint16_t(count % STREAM_PIECE));
}

uint16_t Stream::write(MemoryBlock& block, uint32_t offset, uint16_t count) {
  if (!writable(*this)) return fail(*this, STREAM_WRITE_ERROR);
  if (!block_map(block, offset)) return fail(*this, STREAM_WRITE_ERROR);
  if (kind == KIND_VOLUME_FILE) return write_volume(*this, block.window, count);
  // A write of nothing moves nothing (DOS would take it as "cut the file here").
  uint16_t done = 0;
  if (count != 0 &&
      (pc::c_runtime::dos_write(uint16_t(handle), block.window, count, done) != 0 || done != count))
    return fail(*this, STREAM_WRITE_ERROR);
  status = STREAM_OK;
  return 1;
}

Stream* stream_open(Stream* stream, std::string_view path, uint16_t mode) {
  return construct(stream, path, mode, false);
}

Stream* stream_create(Stream* stream, std::string_view path) {
  return construct(stream, path, STREAM_READ_WRITE, true);
}

void stream_close(Stream* stream, uint16_t flags) {
  if (stream == nullptr) return;
  if (stream->kind == KIND_DOS_FILE && stream->handle >= 0) {
    pc::c_runtime::dos_close(uint16_t(stream->handle));
    stream->handle = -1;
  }
  if (flags & STREAM_CLOSE_FREE) delete stream;
}

uint16_t stream_seek(Stream& stream, uint32_t offset, uint16_t origin) {
  if (origin != SEEK_FROM_START && origin != SEEK_FROM_CURRENT && origin != SEEK_FROM_END) {
    stream.status = STREAM_BAD_ARGUMENT;
    return 1;
  }
  if (stream.kind != KIND_VOLUME_FILE) {
    uint32_t at = 0;
    pc::c_runtime::dos_seek(uint16_t(stream.handle), int32_t(offset),
                            uint8_t(origin - SEEK_FROM_START), at);
    return 1;
  }
  switch (origin) {
    case SEEK_FROM_START: return seek_from_start(stream, offset);
    case SEEK_FROM_CURRENT:
      if (!chunk_read(stream.handle, stream.chunk_pos, stream.chunk))
        return fail(stream, STREAM_VOLUME_ERROR);
      return seek_along_chain(stream, stream.chunk_offset + offset);
    default: {
      uint32_t size = 0;
      if (!volume_file_size(stream, size)) return fail(stream, STREAM_READ_ERROR);
      return seek_from_start(stream, size - offset);
    }
  }
}

uint32_t stream_size(Stream& stream) {
  if (stream.kind != KIND_VOLUME_FILE) {
    const uint16_t h = uint16_t(stream.handle);
    uint32_t here = 0, length = 0, back = 0;
    if (pc::c_runtime::dos_seek(h, 0, 1, here) != 0 ||
        pc::c_runtime::dos_seek(h, 0, 2, length) != 0 ||
        pc::c_runtime::dos_seek(h, int32_t(here), 0, back) != 0)
      return 0;
    return length;
  }
  uint32_t size = 0;
  if (!volume_file_size(stream, size)) {
    stream.status = STREAM_READ_ERROR;
    return 0;
  }
  return size;
}

}  // namespace storage
