// The keys of the player: host keys the program never reads (it reads Esc,
// Space, Enter, the arrows, letters and digits), after the conventions of
// video players and emulators. Each front end names the key it got, the
// action follows from here; the help overlay, the status line and --help
// list them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/player_action.h"

namespace host {

enum class PlayerKey : uint8_t {
  PAUSE,
  F5,
  PERIOD,
  SHIFT_LEFT,
  SHIFT_RIGHT,
  PAGE_UP,
  PAGE_DOWN,
  HOME,
  LEFT_BRACKET,
  RIGHT_BRACKET,
  BACKSPACE,
  F12,
  TAB,
  F1,
};

inline constexpr int64_t SEEK_STEP_NS = 5'000'000'000;

PlayerAction player_action_of(PlayerKey key);

struct PlayerKeyHelp {
  const char* keys;
  const char* what;
};
// One line each, full screen last.
std::span<const PlayerKeyHelp> player_key_help();
// The paragraph of --help about the keys.
std::string player_keys_text();

}  // namespace host
