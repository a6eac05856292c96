/*
 * Gives each storage test its own emulated machine and C: drive, and assembles volume images in a
 * byte vector. An image is built by appending directories and chunks, whose positions are then
 * entered in directory entries or chunk links. Mounting writes the finished bytes to a host file,
 * so later changes to the image do not reach the mounted volume. Block contents are moved through
 * the block's window, which has to be mapped again for each piece.
 */
#include "storage_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kvtest {

using namespace storage;

Bytes pattern(uint32_t size, uint32_t seed) {
  Bytes b(size);
  // A shift by 256 changes the values, since 256 % 251 = 5. Seeds that differ by 251 give the same
  // data.
  for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t((i + seed) % 251);
  return b;
}

void StorageTest::SetUp() {
  pc::MachineConfig config;
  config.profile = &profile_;
  config.c_drive = drive_.path();
  config.host = &host_;
  machine_ = std::make_unique<pc::Machine>(config);
}

void StorageTest::TearDown() {
  // Faults are read before the machine that holds them is destroyed, and each one fails the test.
  // The pointer is null if SetUp did not get as far as creating it.
  if (machine_)
    for (auto& f : machine_->faults.messages()) ADD_FAILURE() << "machine fault: " << f;
  machine_.reset();
}

void StorageTest::write_host_file(const std::string& name, const Bytes& bytes) {
  std::ofstream out(drive_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes StorageTest::read_host_file(const std::string& name) const {
  std::ifstream in(drive_.path() / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint64_t StorageTest::host_file_size(const std::string& name) const {
  return std::filesystem::file_size(drive_.path() / name);
}

MemoryBlock StorageTest::heap_block(uint32_t size) {
  MemoryBlock b{};
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_EQ(block_alloc(b, size, MEM_CONVENTIONAL), 1);
  return b;
}

Bytes StorageTest::load(pc::FarPtr p, uint32_t n) {
  Bytes b(n);
  machine().mem.load(p, b);
  return b;
}

void StorageTest::store(pc::FarPtr p, const Bytes& bytes) { machine().mem.store(p, bytes); }

// Leaves the block's window at the last piece read, so a caller that needs its earlier mapping
// must map again.
Bytes StorageTest::block_bytes(MemoryBlock& block, uint32_t offset, uint32_t n) {
  Bytes out;
  for (uint32_t done = 0; done < n;) {
    const uint32_t piece = std::min<uint32_t>(16384, n - done);
    EXPECT_EQ(block_map(block, offset + done), 1);
    const Bytes part = load(block.window, piece);
    out.insert(out.end(), part.begin(), part.end());
    done += piece;
  }
  return out;
}

void StorageTest::fill_block(MemoryBlock& block, uint32_t offset, const Bytes& bytes) {
  for (uint32_t done = 0; done < bytes.size();) {
    const uint32_t piece = std::min<uint32_t>(16384, uint32_t(bytes.size()) - done);
    // A failure here leaves only this function; the calling test goes on.
    ASSERT_EQ(block_map(block, offset + done), 1);
    store(block.window, Bytes(bytes.begin() + done, bytes.begin() + done + piece));
    done += piece;
  }
}

namespace {

template <class T>
void put(Bytes& b, uint32_t at, const T& value) {
  // Growing fills any gap with zeros, so a structure may be placed beyond the current end.
  if (b.size() < at + sizeof(T)) b.resize(at + sizeof(T));
  std::memcpy(b.data() + at, &value, sizeof(T));
}

template <class T>
T get(const Bytes& b, uint32_t at) {
  T value{};
  // A structure that does not fit entirely in the bytes comes back zeroed, never partly filled.
  if (at + sizeof(T) <= b.size()) std::memcpy(&value, b.data() + at, sizeof(T));
  return value;
}

DirBlock free_block() {
  DirBlock block{};
  dir_block_clear(block);
  return block;
}

}  // namespace

VolumeImage::VolumeImage() {
  VolumeHeader header{};
  std::memcpy(header.signature, VOLUME_SIGNATURE, sizeof header.signature);
  header.version = VOLUME_VERSION;
  header.root_pos = VOLUME_ROOT_POS;
  put(bytes_, 0, header);
  put(bytes_, VOLUME_ROOT_POS, free_block());
}

uint32_t VolumeImage::append_chunk(const Bytes& data, uint32_t next) {
  const uint32_t at = size();
  put(bytes_, at, ChunkHeader{CHUNK_MARKER, uint32_t(data.size()), next});
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return at;
}

// Entry 0 holds the parent link, so files belong at index 1 and up. The parent gets no entry for
// the new directory; the caller adds it with set_entry.
uint32_t VolumeImage::append_directory(uint32_t parent) {
  const uint32_t at = size();
  DirBlock block = free_block();
  block.entries[0].type = ENTRY_DIRECTORY;
  std::memcpy(block.entries[0].name, PARENT_LINK_NAME, sizeof PARENT_LINK_NAME);
  block.entries[0].position = parent;
  put(bytes_, at, block);
  return at;
}

void VolumeImage::set_entry(uint32_t dir_pos, int index, uint8_t type, const std::string& name,
                            uint32_t position) {
  DirEntry e = get<DirEntry>(bytes_, dir_pos + index * sizeof(DirEntry));
  e.type = type;
  std::memset(e.name, 0, sizeof e.name);
  // A long name is cut to leave at least one zero byte at its end.
  std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
  e.position = position;
  put(bytes_, dir_pos + index * sizeof(DirEntry), e);
}

void VolumeImage::set_next(uint32_t chunk_pos, uint32_t next) {
  ChunkHeader h = get<ChunkHeader>(bytes_, chunk_pos);
  h.next = next;
  put(bytes_, chunk_pos, h);
}

void VolumeImage::set_length(uint32_t chunk_pos, uint32_t length) {
  ChunkHeader h = get<ChunkHeader>(bytes_, chunk_pos);
  // Only the header changes, so the stated length can disagree with the data that follows.
  h.length = length;
  put(bytes_, chunk_pos, h);
}

uint32_t VolumeImage::add_file(uint32_t dir_pos, int index, const std::string& name,
                               const std::vector<Bytes>& pieces) {
  // 0 can stand for no chunk because the volume header occupies that position. An empty list of
  // pieces therefore gives an entry with position 0.
  uint32_t first = 0, previous = 0;
  for (const Bytes& piece : pieces) {
    const uint32_t at = append_chunk(piece);
    // A chunk's successor has no position until it is appended, so the link is filled in one step
    // later.
    if (previous != 0) set_next(previous, at);
    if (first == 0) first = at;
    previous = at;
  }
  set_entry(dir_pos, index, ENTRY_FILE, name, first);
  return first;
}

DirBlock read_dir_block(const Bytes& volume, uint32_t position) {
  return get<DirBlock>(volume, position);
}
ChunkHeader read_chunk(const Bytes& volume, uint32_t position) {
  return get<ChunkHeader>(volume, position);
}

}  // namespace kvtest

namespace kvtest {

int16_t VolumeTest::mount(VolumeImage& image, const std::string& name) {
  write_host_file(name, image.bytes());
  return volume_mount(name);
}

Bytes VolumeTest::read_volume_file(const std::string& path, uint16_t* status) {
  Stream* s = stream_open(nullptr, path, STREAM_READ);
  Bytes out;
  if (s->status == STREAM_OK) {
    const uint32_t size = stream_size(*s);
    MemoryBlock b{};
    // An empty file still asks for one byte, so the allocation is not made with size 0.
    if (block_alloc(b, std::max<uint32_t>(size, 1), MEM_PREFER_CONVENTIONAL)) {
      if (s->read_long(b, 0, size)) out = block_bytes(b, 0, size);
      block_free(b);
    }
  }
  // The status is taken before the close, which frees the stream. It also lets a caller tell an
  // empty file from one that failed to open.
  if (status) *status = s->status;
  stream_close(s, STREAM_CLOSE_AND_FREE);
  return out;
}

}  // namespace kvtest
