// The files of every kvbuild step, made once for a whole test run: DIR/files/
// holds them loose (as the scene tests copy them onto their C: drives) and
// DIR/kvdemo.vol is the volume kvbuild makes. Under CTest the fixture
// built_files makes DIR and names it in KV_BUILT_FILES; a test binary run by
// hand makes its own once.
#pragma once

#include <filesystem>
#include <string>

namespace kvtest {

bool make_built_files(const std::filesystem::path& dir, std::string& error);

// DIR, made on first use when KV_BUILT_FILES does not name it.
const std::filesystem::path& built_files();

}  // namespace kvtest
