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

// The C: drive of every input's machine: in memory where the host allows.
const std::filesystem::path& scratch_drive();
// Traps when a run left a machine fault or took heap it did not give back.
void check_machine(pc::Machine& machine, uint32_t heap_free_before);

class VolumeFile {
 public:
  // The input as `name` inside a new volume on a scratch C: drive.
  VolumeFile(const uint8_t* data, size_t size, const std::string& name);
  ~VolumeFile();
  pc::Machine& machine() { return *machine_; }
  void check(uint32_t heap_free_before) { check_machine(*machine_, heap_free_before); }

 private:
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace fuzz
