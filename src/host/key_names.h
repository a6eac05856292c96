// Names of the keys a front end passes to the emulated keyboard, with the
// BIOS scan code and ASCII value each one puts in the keyboard buffer.
#pragma once

#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace host {

// "esc", "space", "enter", "up", "down", "left", "right", "a".."z", "0".."9"
// (any case); nothing for an unknown name.
std::optional<pc::Key> key_by_name(std::string_view name);

// The key a typed character gives: letters (either case), digits, space,
// carriage return or line feed (Enter), escape; nothing for others.
std::optional<pc::Key> key_for_char(char c);

}  // namespace host
