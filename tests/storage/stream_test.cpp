/*
 * Exercises one Stream interface over two kinds of storage: files kept as chains of chunks inside
 * a mounted volume, and plain DOS files. The volume tests build an image in memory, mount it, open
 * a stream by path and compare what they read, or the volume's bytes, with what the image
 * predicts. Calls answer 1 or 0 and leave the reason for a failure in the stream's status. A chunk
 * is a 10-byte header followed by its data, and the expected positions and sizes rest on that.
 */
#include "storage/stream.h"

#include <tuple>

#include <gtest/gtest.h>

#include "storage/volume.h"
#include "storage_fixture.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;
using kvtest::VolumeImage;

// No bounds check: from + n must not exceed b.size().
Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + from, b.begin() + from + n);
}

// A volume whose root holds "three.dat": chunks of 100, 50 and 20 bytes.
class ThreeChunkTest : public kvtest::VolumeTest {
 protected:
  // The image must be mounted before stream_ is opened, because the path is looked up in the
  // mounted volume. With 10-byte headers the second chunk starts at first_ + 110 and the third at
  // first_ + 170.
  void SetUp() override {
    VolumeTest::SetUp();
    data_ = pattern(170, 9);
    first_ = image_.add_file(VOLUME_ROOT_POS, 0, "three.dat",
                             {slice(data_, 0, 100), slice(data_, 100, 50), slice(data_, 150, 20)});
    ASSERT_NE(mount(image_), 0);
    buffer_ = heap_block(1000);
    stream_ = stream_open(nullptr, "three.dat", STREAM_READ);
    ASSERT_EQ(stream_->status, STREAM_OK);
  }
  void TearDown() override {
    stream_close(stream_, STREAM_CLOSE_AND_FREE);
    block_free(buffer_);
    VolumeTest::TearDown();
  }
  // Moves the stream on by one byte and overwrites the start of buffer_. After a failed read the
  // returned value means nothing.
  uint8_t next_byte() {
    EXPECT_EQ(stream_->read(buffer_, 0, 1), 1);
    return load(buffer_.base, 1)[0];
  }

  VolumeImage image_;
  Bytes data_;
  uint32_t first_ = 0;
  MemoryBlock buffer_{};
  Stream* stream_ = nullptr;
};

struct ReadCase {
  const char* name;
  uint32_t count;
  uint16_t result;
  uint16_t status;
};

// A read answers 1 or 0, not a byte count. Asking for 171 of 170 bytes returns 0, yet the 170
// bytes that exist are still copied to the buffer.
TEST_F(ThreeChunkTest, ReadsNeverReportAPartialCount) {
  for (const ReadCase c : {ReadCase{"nothing", 0, 1, STREAM_OK},
                           {"all of it", 170, 1, STREAM_OK},
                           {"one past the end", 171, 0, STREAM_READ_ERROR}}) {
    ASSERT_EQ(stream_seek(*stream_, 0, SEEK_FROM_START), 1);
    // Keeps bytes left by the previous case from passing as freshly read ones.
    store(buffer_.base, Bytes(200, 0));
    EXPECT_EQ(stream_->read(buffer_, 0, uint16_t(c.count)), c.result) << c.name;
    EXPECT_EQ(stream_->status, c.status) << c.name;
    const uint32_t moved = std::min<uint32_t>(c.count, 170);
    EXPECT_EQ(load(buffer_.base, moved), slice(data_, 0, moved)) << c.name;
  }
}

struct SeekCase {
  const char* name;
  uint32_t read_first;  // bytes read before the seek
  uint32_t offset;
  uint16_t origin;
  uint16_t result;
  int next_index;  // index of the next byte read, or -1 when the seek fails
};

// Offsets from the start and the current position count forward, but from the end they count back:
// 10 from the end of 170 bytes lands on 160, whatever was read before. From position 30, moving
// 130 crosses all of chunk two (100 to 149) and also lands on 160. Position 170 is a legal target,
// 171 is not.
TEST_F(ThreeChunkTest, SeeksWalkTheChain) {
  for (const SeekCase c : {SeekCase{"into the second chunk", 0, 120, SEEK_FROM_START, 1, 120},
                           {"to a chunk boundary", 0, 100, SEEK_FROM_START, 1, 100},
                           {"from the current position", 30, 5, SEEK_FROM_CURRENT, 1, 35},
                           {"across two chunks from here", 30, 130, SEEK_FROM_CURRENT, 1, 160},
                           {"back from the end", 90, 10, SEEK_FROM_END, 1, 160},
                           {"to the end", 0, 170, SEEK_FROM_START, 1, 170},
                           {"past the end", 0, 171, SEEK_FROM_START, 0, -1}}) {
    ASSERT_EQ(stream_seek(*stream_, 0, SEEK_FROM_START), 1);
    if (c.read_first) {
      ASSERT_EQ(stream_->read(buffer_, 0, uint16_t(c.read_first)), 1);
    }
    EXPECT_EQ(stream_seek(*stream_, c.offset, c.origin), c.result) << c.name;
    if (c.next_index < 0) {
      EXPECT_EQ(stream_->status, STREAM_READ_ERROR) << c.name;
    } else if (c.next_index == 170) {
      // There is no byte 170 to compare, so a failing one-byte read proves the position.
      EXPECT_EQ(stream_->read(buffer_, 0, 1), 0) << c.name;
    } else {
      EXPECT_EQ(next_byte(), data_[c.next_index]) << c.name;
    }
  }
}

// chunk_pos is where the current chunk's header starts, and chunk_offset counts data bytes only:
// 120 - 100 = 20.
TEST_F(ThreeChunkTest, SeekIntoTheSecondChunkLandsTwentyBytesIn) {
  ASSERT_EQ(stream_seek(*stream_, 120, SEEK_FROM_START), 1);
  EXPECT_EQ(stream_->chunk_pos, first_ + 110);
  EXPECT_EQ(stream_->chunk_offset, 20u);
}

// The positions cover the start, the inside of each chunk and the end. At 170 no next byte is left
// to check.
TEST_F(ThreeChunkTest, SizeFromAnyPositionLeavesThePosition) {
  for (uint32_t at : {0u, 20u, 120u, 165u, 170u}) {
    ASSERT_EQ(stream_seek(*stream_, at, SEEK_FROM_START), 1);
    const uint32_t pos = stream_->chunk_pos, offset = stream_->chunk_offset;
    EXPECT_EQ(stream_size(*stream_), 170u) << at;
    EXPECT_EQ(stream_->chunk_pos, pos);
    EXPECT_EQ(stream_->chunk_offset, offset);
    if (at < 170) {
      EXPECT_EQ(next_byte(), data_[at]) << at;
    }
  }
}

TEST_F(ThreeChunkTest, ReadLongOverTheChain) {
  MemoryBlock big{};
  ASSERT_EQ(block_alloc(big, 170, MEM_EXPANDED), 1);
  EXPECT_EQ(stream_->read_long(big, 0, 170), 1);
  EXPECT_EQ(block_bytes(big, 0, 170), data_);
  EXPECT_EQ(block_free(big), 1);
}

// The snapshot shows that the refused write changed nothing in the volume, not just that it
// returned 0.
TEST_F(ThreeChunkTest, ReadOnlyStreamsRefuseWrites) {
  const Bytes before = volume_bytes();
  store(buffer_.base, Bytes(10, 0xAB));
  EXPECT_EQ(stream_->write(buffer_, 0, 10), 0);
  EXPECT_EQ(stream_->status, STREAM_WRITE_ERROR);
  EXPECT_EQ(volume_bytes(), before);

  Stream* w = stream_open(nullptr, "three.dat", STREAM_WRITE);
  ASSERT_EQ(w->status, STREAM_OK);
  EXPECT_EQ(w->read(buffer_, 0, 1), 0);
  EXPECT_EQ(w->status, STREAM_READ_ERROR);
  stream_close(w, STREAM_CLOSE_AND_FREE);
}

// Read counts every call, the way a file object built on Stream overrides it.
class CountingStream : public Stream {
 public:
  uint16_t read(MemoryBlock& block, uint32_t offset, uint16_t count) override {
    counts.push_back(count);
    return Stream::read(block, offset, count);
  }
  std::vector<uint16_t> counts;
};

// read_long must call the overridden read, or counts would stay empty. It passes on a count of 0
// as one read of 0, and no piece is larger than 16384 bytes.
TEST_F(ThreeChunkTest, ReadLongGoesThroughTheVirtualReadIn16KPieces) {
  struct PieceCase {
    uint32_t count;
    std::vector<uint16_t> pieces;
  };
  for (const PieceCase& c :
       {PieceCase{170, {170}}, PieceCase{0, {0}}, PieceCase{40000, {16384, 16384, 7232}},
        PieceCase{32768, {16384, 16384, 0}}}) {
    CountingStream s;
    ASSERT_EQ(stream_open(&s, "three.dat", STREAM_READ), &s);
    MemoryBlock big{};
    ASSERT_EQ(block_alloc(big, 40000, MEM_PREFER_CONVENTIONAL), 1);
    std::ignore = s.read_long(big, 0, c.count);  // the pieces tell
    // Reading stops at the first failing piece (the file has 170 bytes).
    const std::vector<uint16_t> expected = c.count > 170 ? std::vector<uint16_t>{16384} : c.pieces;
    EXPECT_EQ(s.counts, expected) << c.count;
    block_free(big);
    // s is a local object, so closing must not free it, unlike streams opened with nullptr.
    stream_close(&s, 0);
  }
}

class VolumeWriteTest : public kvtest::VolumeTest {};

struct GrowCase {
  const char* name;
  bool data_follows;
  uint32_t growth;
  uint32_t chunks;
};

// Writing 30 bytes at 90 in a 100-byte file overwrites 10 and adds 20. If the chunk ends the
// volume, its length goes to 120 and the volume grows by 20. With two.dat behind it, the 20 bytes
// go into a new chunk at the old end of the volume, which costs a header too: 20 + 10 = 30.
TEST_F(VolumeWriteTest, WritingPastTheEndExtendsInPlaceOrAppendsAChunk) {
  for (const GrowCase c : {GrowCase{"chunk ends the volume", false, 20, 1},
                           GrowCase{"other data follows", true, 30, 2}}) {
    VolumeImage image;
    const Bytes data = pattern(100, 1);
    const uint32_t first = image.add_file(VOLUME_ROOT_POS, 0, "one.dat", {data});
    if (c.data_follows) image.add_file(VOLUME_ROOT_POS, 1, "two.dat", {pattern(40, 2)});
    const int16_t h = mount(image);
    ASSERT_NE(h, 0);
    Stream* s = stream_open(nullptr, "one.dat", STREAM_READ_WRITE);
    ASSERT_EQ(stream_seek(*s, 90, SEEK_FROM_START), 1);
    MemoryBlock b = heap_block(30);
    store(b.base, pattern(30, 77));
    EXPECT_EQ(s->write(b, 0, 30), 1) << c.name;
    EXPECT_EQ(s->status, STREAM_OK);
    stream_close(s, STREAM_CLOSE_AND_FREE);
    block_free(b);

    const Bytes vol = volume_bytes();
    EXPECT_EQ(vol.size(), image.size() + c.growth) << c.name;
    const ChunkHeader head = kvtest::read_chunk(vol, first);
    EXPECT_EQ(head.length, c.chunks == 1 ? 120u : 100u) << c.name;
    if (c.chunks == 2) {
      EXPECT_EQ(head.next, image.size()) << c.name;
      const ChunkHeader tail = kvtest::read_chunk(vol, head.next);
      EXPECT_EQ(tail.length, 20u);
      EXPECT_EQ(tail.next, 0u);
      EXPECT_EQ(tail.marker, CHUNK_MARKER);
      EXPECT_EQ(read_volume_file("two.dat"), pattern(40, 2));
    }
    Bytes expected = slice(data, 0, 90);
    const Bytes written = pattern(30, 77);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_EQ(read_volume_file("one.dat"), expected) << c.name;
    ASSERT_EQ(volume_unmount(h), 1);
  }
}

// The new file's chunk ends the volume, so the second write extends it. The total is one header of
// 10 plus 20 data bytes, not two headers.
TEST_F(VolumeWriteTest, SequentialWritesToANewFile) {
  VolumeImage image;
  ASSERT_NE(mount(image), 0);
  Stream* s = stream_create(nullptr, "new.dat");
  ASSERT_EQ(s->status, STREAM_OK);
  EXPECT_EQ(s->mode, STREAM_READ_WRITE);
  MemoryBlock b = heap_block(20);
  store(b.base, pattern(20, 4));
  EXPECT_EQ(s->write(b, 0, 10), 1);
  EXPECT_EQ(s->write(b, 10, 10), 1);
  EXPECT_EQ(stream_size(*s), 20u);
  stream_close(s, STREAM_CLOSE_AND_FREE);
  block_free(b);
  EXPECT_EQ(read_volume_file("new.dat"), pattern(20, 4));
  EXPECT_EQ(volume_bytes().size(), image.size() + 10 + 20);
}

// A DOS write of zero bytes truncates the file at the current position. Passed on to the volume's
// handle, it would cut off the rest of one.dat and all of two.dat.
TEST_F(VolumeWriteTest, AnEmptyWriteInsideTheVolumeCutsNothing) {
  VolumeImage image;
  image.add_file(VOLUME_ROOT_POS, 0, "one.dat", {pattern(100, 1)});
  image.add_file(VOLUME_ROOT_POS, 1, "two.dat", {pattern(40, 2)});
  ASSERT_NE(mount(image), 0);
  Stream* s = stream_open(nullptr, "one.dat", STREAM_READ_WRITE);
  ASSERT_EQ(stream_seek(*s, 50, SEEK_FROM_START), 1);
  MemoryBlock b = heap_block(16);
  EXPECT_EQ(s->write(b, 0, 0), 1);
  stream_close(s, STREAM_CLOSE_AND_FREE);
  block_free(b);
  EXPECT_EQ(volume_bytes(), image.bytes());
}

// The stream uses the volume's own DOS handle, so closing it must leave that handle open. This
// also holds when the path is not found, since a stream object comes back then too.
TEST_F(VolumeWriteTest, AStreamOfAVolumeBorrowsItsHandle) {
  VolumeImage image;
  image.add_file(VOLUME_ROOT_POS, 0, "one.dat", {pattern(10, 1)});
  ASSERT_NE(mount(image), 0);
  const int files = machine().dos.open_files();
  for (const char* path : {"one.dat", "missing.dat"}) {
    Stream* s = stream_open(nullptr, path, STREAM_READ);
    EXPECT_EQ(s->kind, KIND_VOLUME_FILE);
    EXPECT_EQ(s->handle, volume_current());
    stream_close(s, STREAM_CLOSE_AND_FREE);
    EXPECT_EQ(machine().dos.open_files(), files) << path;
  }
  EXPECT_EQ(read_volume_file("one.dat"), pattern(10, 1));
}

class DosStreamTest : public kvtest::StorageTest {};

struct DosOpenCase {
  const char* name;
  const char* path;
  uint16_t mode;
  uint16_t status;
};

// Opening returns a stream object even on failure, with the reason in status, so the caller closes
// it either way.
TEST_F(DosStreamTest, OpenOutcomes) {
  write_host_file("here.bin", pattern(10));
  const int files = machine().dos.open_files();
  for (const DosOpenCase c : {DosOpenCase{"read", "here.bin", STREAM_READ, STREAM_OK},
                              {"write", "here.bin", STREAM_WRITE, STREAM_OK},
                              {"both", "HERE.BIN", STREAM_READ_WRITE, STREAM_OK},
                              {"unknown mode", "here.bin", 300, STREAM_BAD_ARGUMENT},
                              {"missing", "gone.bin", STREAM_READ, STREAM_NOT_FOUND}}) {
    Stream* s = stream_open(nullptr, c.path, c.mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, KIND_DOS_FILE) << c.name;
    EXPECT_EQ(s->status, c.status) << c.name;
    stream_close(s, STREAM_CLOSE_AND_FREE);
    EXPECT_EQ(machine().dos.open_files(), files) << c.name;
  }
  EXPECT_EQ(read_host_file("here.bin"), pattern(10));  // opening never truncates
}

// A read count is 16 bits wide, at most 65535, so the 70000 bytes come back through read_long,
// which splits them.
TEST_F(DosStreamTest, CreateWriteSeekAndRead) {
  Stream s;
  ASSERT_EQ(stream_create(&s, "made.bin"), &s);
  ASSERT_EQ(s.status, STREAM_OK);
  MemoryBlock b = heap_block(70000);
  store(b.base, pattern(70000, 5));
  EXPECT_EQ(s.write(b, 0, 60000), 1);
  EXPECT_EQ(s.write(b, 60000, 10000), 1);
  EXPECT_EQ(stream_size(s), 70000u);
  EXPECT_EQ(stream_seek(s, 0, SEEK_FROM_START), 1);
  store(b.base, Bytes(70000, 0));
  EXPECT_EQ(s.read_long(b, 0, 70000), 1);
  EXPECT_EQ(load(b.base, 70000), pattern(70000, 5));
  EXPECT_EQ(s.read(b, 0, 0), 1);
  EXPECT_EQ(s.status, STREAM_OK);
  EXPECT_EQ(s.read(b, 0, 1), 0);
  EXPECT_EQ(s.status, STREAM_READ_ERROR);
  EXPECT_EQ(stream_seek(s, 10, SEEK_FROM_END), 1);  // DOS seeks do not check
  // An unknown origin still returns 1; only the status tells of it.
  EXPECT_EQ(stream_seek(s, 0, 400), 1);
  EXPECT_EQ(s.status, STREAM_BAD_ARGUMENT);
  // For DOS files the offset from the end is signed and added, while volume streams count it back:
  // 70000 - 30 = 69970.
  EXPECT_EQ(stream_seek(s, uint32_t(-30), SEEK_FROM_END), 1);
  EXPECT_EQ(s.read(b, 0, 30), 1);
  EXPECT_EQ(load(b.base, 30), slice(pattern(70000, 5), 69970, 30));
  stream_close(&s, 0);
  block_free(b);
  EXPECT_EQ(read_host_file("made.bin"), pattern(70000, 5));
}

// Damage that a reader must survive in bounded time.
struct DamageCase {
  const char* name;
  void (*damage)(VolumeImage&, uint32_t first, uint32_t second, uint32_t third);
};

// Opening succeeds, since the damage shows only when the chain is walked. Empty chunks in a cycle
// matter because a loop that waits for enough bytes would make no progress on them. A link of
// 0xFFFFFFF6 plus the 10-byte header wraps to 0 in 32 bits, which could slip past a simple end
// check.
TEST_F(VolumeWriteTest, DamagedChainsEndWithAReadError) {
  const DamageCase cases[] = {
      {"cycle back to the first chunk",
       [](VolumeImage& v, uint32_t a, uint32_t, uint32_t c) { v.set_next(c, a); }},
      {"empty chunks in a cycle",
       [](VolumeImage& v, uint32_t, uint32_t b, uint32_t c) {
         v.set_length(b, 0);
         v.set_length(c, 0);
         v.set_next(c, b);
       }},
      {"a chunk that links to itself",
       [](VolumeImage& v, uint32_t a, uint32_t, uint32_t) {
         v.set_length(a, 0);
         v.set_next(a, a);
       }},
      {"next past the end",
       [](VolumeImage& v, uint32_t, uint32_t b, uint32_t) { v.set_next(b, 1u << 30); }},
      {"next at the top of the address range",
       [](VolumeImage& v, uint32_t, uint32_t b, uint32_t) { v.set_next(b, 0xFFFFFFF6); }},
      {"truncated header",
       [](VolumeImage& v, uint32_t, uint32_t, uint32_t c) { v.truncate(c + 6); }},
  };
  for (const DamageCase& c : cases) {
    VolumeImage image;
    const uint32_t a =
        image.add_file(VOLUME_ROOT_POS, 0, "bad.dat", {pattern(100), pattern(50), pattern(20)});
    // Headers lie at a, a + 110 (10 + 100) and a + 170 (110 + 10 + 50).
    c.damage(image, a, a + 110, a + 170);
    const int16_t h = mount(image);
    ASSERT_NE(h, 0);
    Stream* s = stream_open(nullptr, "bad.dat", STREAM_READ);
    ASSERT_EQ(s->status, STREAM_OK) << c.name;
    EXPECT_EQ(stream_size(*s), 0u) << c.name;
    EXPECT_EQ(s->status, STREAM_READ_ERROR) << c.name;
    // Cleared by hand so that the next check proves the seek itself sets the error.
    s->status = STREAM_OK;
    EXPECT_EQ(stream_seek(*s, 100000, SEEK_FROM_START), 0) << c.name;
    EXPECT_EQ(s->status, STREAM_READ_ERROR) << c.name;
    // An offset from the end needs the size, which a damaged chain cannot give. Going to the start
    // follows no link and still works.
    EXPECT_EQ(stream_seek(*s, 5, SEEK_FROM_END), 0) << c.name;
    EXPECT_EQ(stream_seek(*s, 0, SEEK_FROM_START), 1) << c.name;
    MemoryBlock b{};
    ASSERT_EQ(block_alloc(b, 200000, MEM_PREFER_CONVENTIONAL), 1);
    EXPECT_EQ(s->read_long(b, 0, 200000), 0) << c.name;
    EXPECT_EQ(s->status, STREAM_READ_ERROR) << c.name;
    block_free(b);
    stream_close(s, STREAM_CLOSE_AND_FREE);
    ASSERT_EQ(volume_unmount(h), 1);
  }
}

}  // namespace
