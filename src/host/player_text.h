// The player's state in words, for the overlay, the terminal's status line
// and the page: "scene 4 rotozoom | 41.250 / 125.010 s | 1/4x | paused".
#pragma once

#include <string>

#include "host/output.h"

namespace host {

// "1x", "1/4x", "2x", "0.3x".
std::string speed_text(double speed);
std::string status_line(const PlayerStatus& status);
// The player's keys in one line, for a status line.
std::string keys_line();

}  // namespace host
