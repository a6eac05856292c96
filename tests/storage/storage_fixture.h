// A fresh machine per test with a profile the test may change (less
// conventional memory, no EMS driver), host files on its C: drive, and a
// builder of volume images byte by byte, for layouts and damage that the
// library's own writers never produce.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_format.h"
#include "support/machine_fixture.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// Bytes 0, 1, 2, ... with a period that is not a power of two, so that
// shifted or repeated data shows.
Bytes pattern(uint32_t size, uint32_t seed = 0);

class StorageTest : public ::testing::Test {
 protected:
  // The machine starts in SetUp: a fixture changes the profile in its constructor.
  pc::Profile& profile() { return profile_; }
  pc::Machine& machine() { return *machine_; }
  void SetUp() override;
  void TearDown() override;

  void write_host_file(const std::string& name, const Bytes& bytes);
  Bytes read_host_file(const std::string& name) const;
  uint64_t host_file_size(const std::string& name) const;

  // A conventional block of the far heap, freed by the test.
  storage::MemoryBlock heap_block(uint32_t size);
  Bytes load(pc::FarPtr p, uint32_t n);
  void store(pc::FarPtr p, const Bytes& bytes);
  // The block's bytes [offset, offset + n) through block_map in 16 KB steps.
  Bytes block_bytes(storage::MemoryBlock& block, uint32_t offset, uint32_t n);
  void fill_block(storage::MemoryBlock& block, uint32_t offset, const Bytes& bytes);

  TempDir drive_;
  CapturingHost host_;

 private:
  pc::Profile profile_ = pc::default_profile();
  std::unique_ptr<pc::Machine> machine_;
};

// A volume file assembled by hand: header and empty root, then whatever is appended.
class VolumeImage {
 public:
  VolumeImage();
  uint32_t size() const { return uint32_t(bytes_.size()); }
  // A chunk of `data` at the end; returns its position.
  uint32_t append_chunk(const Bytes& data, uint32_t next = 0);
  // A directory block at the end with its parent link; returns its position.
  uint32_t append_directory(uint32_t parent);
  void set_entry(uint32_t dir_pos, int index, uint8_t type, const std::string& name,
                 uint32_t position);
  void set_next(uint32_t chunk_pos, uint32_t next);
  void set_length(uint32_t chunk_pos, uint32_t length);
  // A file of consecutive chunks, one per piece, linked in order.
  uint32_t add_file(uint32_t dir_pos, int index, const std::string& name,
                    const std::vector<Bytes>& pieces);
  void truncate(uint32_t size) { bytes_.resize(size); }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// The entries of a directory block of a volume file on the host.
storage::DirBlock read_dir_block(const Bytes& volume, uint32_t position);
storage::ChunkHeader read_chunk(const Bytes& volume, uint32_t position);

}  // namespace kvtest

namespace kvtest {

// A StorageTest with a volume image written to C: and mounted.
class VolumeTest : public StorageTest {
 protected:
  // Writes the image as `name` and mounts it; the handle, or 0.
  int16_t mount(VolumeImage& image, const std::string& name = "test.vol");
  // Reads a whole file of the current volume through a stream.
  Bytes read_volume_file(const std::string& path, uint16_t* status = nullptr);
  Bytes volume_bytes(const std::string& name = "test.vol") const { return read_host_file(name); }
};

}  // namespace kvtest
