#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "storage_fixture.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;
using kvtest::VolumeImage;

// Volumes with a few bytes of their directories and chunk headers changed at
// random (a fixed seed: the same cases every run). Every read, walk and
// deletion must end, with a status, without a machine fault.
class DamagedVolumeTest : public kvtest::VolumeTest {};

TEST_F(DamagedVolumeTest, RandomDamageEndsEveryOperation) {
  VolumeImage clean;
  const uint32_t sub = clean.append_directory(VOLUME_ROOT_POS);
  clean.set_entry(VOLUME_ROOT_POS, 0, ENTRY_DIRECTORY, "sub", sub);
  clean.add_file(VOLUME_ROOT_POS, 1, "a.dat", {pattern(300, 1), pattern(20, 2)});
  clean.add_file(sub, 1, "b.dat", {pattern(50, 3), pattern(0, 0), pattern(70, 4)});
  clean.add_file(VOLUME_ROOT_POS, 2, "c.dat", {pattern(5, 5)});
  // Where damage hurts: the used entries of both blocks and every chunk header.
  std::vector<uint32_t> targets;
  for (uint32_t dir : {VOLUME_ROOT_POS, sub})
    for (uint32_t b = 0; b < 3 * sizeof(DirEntry); ++b) targets.push_back(dir + b);
  for (uint32_t at = sub + sizeof(DirBlock); at < clean.size();) {
    const ChunkHeader h = kvtest::read_chunk(clean.bytes(), at);
    for (uint32_t b = 0; b < sizeof(ChunkHeader); ++b) targets.push_back(at + b);
    at += sizeof(ChunkHeader) + h.length;
  }
  std::mt19937 rng(4);
  MemoryBlock buffer{};
  ASSERT_EQ(block_alloc(buffer, 200000, MEM_PREFER_CONVENTIONAL), 1);
  for (int round = 0; round < 300; ++round) {
    VolumeImage image = clean;
    const int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes; ++i) {
      const uint32_t at = targets[rng() % targets.size()];
      image.bytes()[at] =
          rng() % 3 == 0 ? uint8_t(rng()) : uint8_t(image.bytes()[at] ^ (1u << (rng() % 8)));
    }
    const int16_t h = mount(image);
    ASSERT_NE(h, 0) << round;
    for (const char* path : {"a.dat", "sub\\b.dat", "\\c.dat", "sub\\sub\\b.dat"}) {
      Stream* s = stream_open(nullptr, path, STREAM_READ);
      if (s->status == STREAM_OK) {
        const uint32_t size = std::min<uint32_t>(stream_size(*s), 200000);
        // Whatever each step returns, none may crash.
        std::ignore = stream_seek(*s, 0, SEEK_FROM_START);
        std::ignore = s->read_long(buffer, 0, size);
        std::ignore = stream_seek(*s, 10, SEEK_FROM_END);
        std::ignore = s->read(buffer, 0, 100);
      }
      stream_close(s, STREAM_CLOSE_AND_FREE);
    }
    volume_change_directory("sub\\..\\sub");
    volume_change_directory("\\");
    volume_delete("a.dat");
    volume_delete("sub\\b.dat");
    EXPECT_EQ(volume_unmount(h), 1) << round;
    ASSERT_FALSE(machine().faults.any()) << round << ": " << machine().faults.messages().front();
  }
  block_free(buffer);
}

}  // namespace
