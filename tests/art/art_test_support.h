// The art tests read the files kvbuild made for the whole test run
// (built_files.h) through the program's own readers, on a machine whose C:
// holds them loose.
#pragma once

#include <filesystem>

#include "built_files/built_files.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace arttest {

class BuiltArtTest : public kvtest::MachineTest {
 protected:
  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(kvtest::built_files() / "files"))
      std::filesystem::copy_file(entry.path(), drive_ / entry.path().filename().string());
    machine();
  }
};

}  // namespace arttest
