// A machine set up as run_demo leaves it for a scene: the video driver
// installed, the timer service hooked, a speed factor, and the files the
// scenes read on C: (made once for the test run by kvbuild's steps).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "storage/memory_block.h"
#include "support/machine_fixture.h"

namespace scenetest {

// The directory that holds every scene's files: those kvbuild's steps make.
const std::filesystem::path& scene_files();

// FNV-1a over a frame's pixels and palette (and each row's, when it changed).
uint64_t frame_hash(const pc::Frame& frame);

// Keeps standard output and hashes the first frame at or after each probe time.
class ProbeHost : public pc::Host {
 public:
  bool wants_frames() const override { return next_ < probe_ns.size(); }
  void present(const pc::Frame& frame) override;
  void write_stdout(std::string_view s) override { out += s; }

  std::vector<uint64_t> probe_ns;  // ascending
  std::vector<uint64_t> hashes;
  std::string out;

 private:
  size_t next_ = 0;
};

// A GIF picture of the current machine's C: (or volume) as the scenes read
// it: decoded with the program's reader into a bitmap of width x height.
struct Picture {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 bytes, 0 to 63
};
Picture decode_picture(const char* name, uint16_t width, uint16_t height);

class SceneTest : public ::testing::Test {
 protected:
  // The machine with the scene files on C: except those named, and the factor.
  pc::Machine& start(uint32_t factor, std::initializer_list<const char*> without = {},
                     const char* profile = "");
  // Moves every file on C: into a new volume "kvdemo.vol", mounted and current.
  void pack_into_volume();
  pc::Machine& machine() { return *machine_; }
  void TearDown() override;

  // Cuts a file on C: to n bytes.
  void shorten(const char* name, uintmax_t n);
  // Sets the last two bytes of a file on C: to FFh.
  void damage_end(const char* name);
  // Far heap and EMS figures, to compare before and after a scene.
  storage::MemoryStats memory() const;
  // The 64000 bytes of the screen and the display palette, now.
  std::vector<uint8_t> screen() const;
  std::vector<uint8_t> dac() const;

  kvtest::TempDir drive_;
  ProbeHost host_;

 private:
  std::unique_ptr<pc::Machine> machine_;
  int16_t volume_ = 0;
};

}  // namespace scenetest
