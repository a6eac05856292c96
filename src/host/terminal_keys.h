// The keys a terminal sends, as bytes: program keys (letters, digits,
// Space, Enter, Esc alone, the arrows) and the player's keys it can deliver
// (player_keys.h): F1, F5, F12, Tab, Backspace, ".", "[", "]", Home,
// Page Up, Page Down and Shift+Left/Right, in the xterm forms (CSI and SS3
// sequences, as xterm, tmux, VTE and the Linux console send them). The
// Pause key reaches no terminal program.
#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "host/player_keys.h"
#include "pc/keyboard.h"

namespace host {

using TerminalKey = std::variant<pc::Key, PlayerKey>;

// The keys in bytes read together. A sequence of another key is skipped
// whole; Esc with nothing after it in the same read is Esc itself.
std::vector<TerminalKey> terminal_keys(std::string_view bytes);

}  // namespace host
