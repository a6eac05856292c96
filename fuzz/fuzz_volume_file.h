// What the fuzz targets share: a fresh machine per input with the input as
// a file inside a volume, and the checks that every input must pass (no
// machine fault, every byte of the far heap given back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace fuzz {

class VolumeFile {
 public:
  // The input as `name` inside a new volume on a scratch C: drive.
  VolumeFile(const uint8_t* data, size_t size, const std::string& name);
  ~VolumeFile();
  pc::Machine& machine() { return *machine_; }
  // Traps when the run left a machine fault or took heap it did not give back.
  void check(uint32_t heap_free_before);

 private:
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace fuzz
