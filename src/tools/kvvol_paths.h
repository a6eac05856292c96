// Volume paths as kvvol takes and shows them: "/" or "\" between names, "/"
// when shown, every path from the root.
#pragma once

#include <string>
#include <string_view>

#include "tools/printable.h"

namespace tools {

// A volume path as the library takes it: backslashes, from the root.
std::string volume_path(std::string path);
// The same path as kvvol shows it, escaped.
std::string shown(const std::string& path);
std::string parent_of(const std::string& vpath);
std::string base_of(const std::string& vpath);
std::string join(const std::string& dir, const std::string& name);
// Why a path given on the command line cannot name anything in a volume
// ("." and ".." are not names there), or "".
std::string path_problem(const std::string& vpath);

}  // namespace tools
