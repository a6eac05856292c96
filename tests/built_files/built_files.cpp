/*
 * Builds the loose files and then the volume in one folder, and gives all tests of a process the
 * same folder, taken from the environment if its volume exists.
 */
#include "built_files/built_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/machine_fixture.h"
#include "tools/kvbuild.h"

namespace kvtest {

namespace fs = std::filesystem;

bool make_built_files(const fs::path& dir, std::string& error) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "files", ec);
  std::string output;
  const bool made = tools::build_files(dir / "files", error, output) &&
                    tools::build_volume(dir / "kvdemo.vol", error, output);
  // Output counts as failure even when both steps succeed, so it joins the error text.
  if (!output.empty()) error += "\n" + output;  // the steps print only on failure
  return made && output.empty();
}

const fs::path& built_files() {
  static const fs::path dir = [] {
    if (const char* named = std::getenv("KV_BUILT_FILES");
        named && fs::exists(fs::path(named) / "kvdemo.vol"))
      return fs::path(named);
    // Static, so the folder outlives this lambda.
    static TempDir own;
    std::string error;
    EXPECT_TRUE(make_built_files(own.path(), error)) << error;
    return own.path();
  }();
  return dir;
}

}  // namespace kvtest
