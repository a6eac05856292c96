// A fresh emulated PC for each test, with its C: drive in a temporary
// directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace kvtest {

// A unique, empty directory that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A host that keeps what the program writes to standard output.
class CapturingHost : public pc::Host {
 public:
  void write_stdout(std::string_view s) override { out += s; }
  std::string out;
};

class MachineTest : public ::testing::Test {
 protected:
  // Profile name, or "" for the default; call before machine() to change it.
  void use_profile(const char* name) { profile_name_ = name; }
  pc::Machine& machine();
  std::string stdout_text() const { return host_.out; }
  void TearDown() override;

  TempDir drive_;
  CapturingHost host_;

 private:
  std::string profile_name_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace kvtest
