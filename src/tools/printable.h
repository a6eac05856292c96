// Text made safe for a terminal. Names a damaged archive holds, paths a user
// typed, may hold control characters: every message of the tools shows them
// escaped ("\x1b"), so that no escape sequence reaches the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// `text` with control characters and DEL written as \xNN.
std::string printable(std::string_view text);

}  // namespace tools
