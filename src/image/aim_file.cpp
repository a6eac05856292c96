/*
 * Packs one block of memory into a file behind a fixed header and unpacks it again, the LZW coder
 * working on the stream itself. For reading, aim_open loads and checks the header and leaves the
 * stream at the packed data, where unpack_at has to find it. For writing, aim_create puts down a
 * header with zero sizes; aim_write packs the data, then goes back to fill them in. The outcome of
 * each of these is left in aim_status, to be checked before the next call.
 */
#include "image/aim_file.h"

#include <cstring>
#include <new>

#include "image/lzw.h"
#include "image/work_buffer.h"
#include "pc/status.h"

namespace image {
namespace {

using storage::STREAM_OK;

constexpr char SIGNATURE[3] = {'A', 'I', 'M'};

uint16_t read_header(AimFile& aim) {
  WorkBuffer buffer(sizeof(AimHeader));
  if (!buffer.ok()) return storage::STREAM_NO_MEMORY;
  const uint16_t status = buffer.read(aim, 0, sizeof(AimHeader));
  if (status == STREAM_OK) std::memcpy(&aim.header, buffer.bytes().data(), sizeof(AimHeader));
  return status;
}

// The header read and checked: AIM_OK or the reason it is refused.
uint16_t check_header(AimFile& aim) {
  KV_TRY(STREAM_OK, read_header(aim));
  if (std::memcmp(aim.header.signature, SIGNATURE, sizeof SIGNATURE) != 0) return AIM_BAD_SIGNATURE;
  // Lower versions pass: 100 is accepted, 101 is not.
  if (aim.header.version > AIM_VERSION) return AIM_BAD_VERSION;
  return AIM_OK;
}

uint16_t write_header(AimFile& aim) {
  WorkBuffer buffer(sizeof(AimHeader));
  if (!buffer.ok()) return storage::STREAM_NO_MEMORY;
  std::memcpy(buffer.bytes().data(), &aim.header, sizeof(AimHeader));
  return buffer.write(aim, 0, sizeof(AimHeader));
}

// The payload's pieces: one up to 32768 bytes, else 32768 and the rest.
template <class Coder>
bool in_pieces(uint32_t size, Coder coder) {
  // The coder's count has 16 bits, which 65536 does not fit, hence the split: 40000 bytes go as
  // 32768 at 0 and 7232 at 32768. The second call is skipped when the first fails.
  if (size <= AIM_PIECE) return coder(0, uint16_t(size));
  return coder(0, uint16_t(AIM_PIECE)) && coder(AIM_PIECE, uint16_t(size - AIM_PIECE));
}

}  // namespace

uint16_t AimFile::unpack(storage::MemoryBlock& destination) { return unpack_at(destination, 0); }

uint16_t AimFile::unpack_at(storage::MemoryBlock& destination, uint32_t offset) {
  const uint32_t size = header.unpacked_size;
  // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the test.
  if (size > AIM_PAYLOAD_MAX || uint64_t(offset) + size > destination.size)
    return aim_status = storage::STREAM_BAD_ARGUMENT;
  if (!lzw_decode_start(*this)) return aim_status = status;
  const bool ok = in_pieces(size, [&](uint32_t at, uint16_t count) {
    return lzw_decode(*this, destination, offset + at, count) != 0;
  });
  // The reason is taken before lzw_decode_end, which works on the same stream and might change its
  // status.
  if (!ok) aim_status = status;
  lzw_decode_end(*this);
  if (ok) aim_status = AIM_OK;
  return aim_status;
}

AimFile* aim_open(AimFile* aim, std::string_view name) {
  if (!aim) aim = new (std::nothrow) AimFile;
  if (!aim) return nullptr;
  storage::stream_open(aim, name, storage::STREAM_READ);
  if (aim->status != STREAM_OK) {
    // The stream's own reason remains in status.
    aim->aim_status = AIM_OPEN_FAILED;
    return aim;
  }
  aim->aim_kind = AIM_KIND_READER;
  aim->aim_status = check_header(*aim);
  return aim;
}

void aim_close(AimFile* aim, uint16_t flags) {
  if (!aim) return;
  storage::stream_close(aim, 0);
  if (flags & storage::STREAM_CLOSE_FREE) delete aim;
}

void aim_create(AimFile& aim, std::string_view name) {
  storage::stream_create(&aim, name);
  if (aim.status != STREAM_OK) {
    aim.aim_status = aim.status;
    return;
  }
  aim.aim_status = AIM_OK;
  aim.aim_kind = AIM_KIND_WRITER;
  aim.header = AimHeader{{'A', 'I', 'M'}, AIM_VERSION, 0, 0};
  if (uint16_t status = write_header(aim); status != STREAM_OK) aim.aim_status = status;
}

void aim_write(AimFile& aim, storage::MemoryBlock& source, uint32_t size) {
  if (size > AIM_PAYLOAD_MAX || size > source.size) {
    aim.aim_status = storage::STREAM_BAD_ARGUMENT;
    return;
  }
  if (!lzw_encode_start(aim, size)) {
    aim.aim_status = aim.status;
    return;
  }
  const bool ok = in_pieces(
      size, [&](uint32_t at, uint16_t count) { return lzw_encode(aim, source, at, count) != 0; });
  // Called after a failed piece too, so that a started encoder is always ended; on success the
  // result is the packed size for the header.
  const uint32_t packed = lzw_encode_end(aim);
  if (!ok) {
    aim.aim_status = aim.status;
    return;
  }
  if (!storage::stream_seek(aim, 0, storage::SEEK_FROM_START)) {
    aim.aim_status = aim.status;
    return;
  }
  aim.header.unpacked_size = size;
  aim.header.packed_size = packed;
  const uint16_t status = write_header(aim);
  aim.aim_status = status == STREAM_OK ? uint16_t(AIM_OK) : status;
}

}  // namespace image
