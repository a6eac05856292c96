/*
 * Gives each test its own temporary drive and an emulated machine, built at the first call of
 * machine() so that a profile can be chosen before. TearDown turns recorded machine faults into
 * test failures.
 */
#include "support/machine_fixture.h"

#include <unistd.h>
#include <atomic>

namespace kvtest {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kvtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A killed process may have left a folder under a process number that is now reused.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

pc::Machine& MachineTest::machine() {
  if (!machine_) {
    pc::MachineConfig config;
    if (!profile_name_.empty()) config.profile = pc::find_profile(profile_name_);
    config.c_drive = drive_.path();
    config.host = &host_;
    machine_ = std::make_unique<pc::Machine>(config);
  }
  return *machine_;
}

void MachineTest::TearDown() {
  if (machine_) {
    for (auto& f : machine_->faults.messages()) ADD_FAILURE() << "machine fault: " << f;
  }
  machine_.reset();
}

}  // namespace kvtest
