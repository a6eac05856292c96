// Temporary folders of builds that run at once: each build removes only the
// leftovers of builds that ended, never a folder another build just made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "art/scratch.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, AFolderJustMadeIsNeverTakenForALeftover) {
  kvtest::TempDir parent;
  std::atomic<int> lost = 0;
  std::vector<std::thread> builds;
  for (int b = 0; b < 8; ++b)
    builds.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        art::ScratchDir dir(parent.path(), "kvbuild-test-");
        if (dir.path().empty() || !fs::is_directory(dir.path())) ++lost;
      }
    });
  for (std::thread& t : builds) t.join();
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(ScratchDir, ALeftoverOfAnEndedBuildIsRemoved) {
  kvtest::TempDir parent;
  fs::create_directory(parent / "kvbuild-test-abcdef");
  art::ScratchDir dir(parent.path(), "kvbuild-test-");
  EXPECT_FALSE(fs::exists(parent / "kvbuild-test-abcdef"));
  EXPECT_TRUE(fs::is_directory(dir.path()));
}

}  // namespace
