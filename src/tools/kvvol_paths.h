// Volume paths as kvvol takes and shows them, and text made safe to print.
//
// kvvol takes "/" or "\" between names and shows "/"; every path is taken
// from the root. Names a damaged archive holds, or a user typed, may hold
// control characters: every message shows them escaped ("\x1b"), so that no
// escape sequence reaches a terminal.
#pragma once

#include <string>
#include <string_view>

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
// `text` with control characters and DEL written as \xNN.
std::string printable(std::string_view text);

}  // namespace tools
