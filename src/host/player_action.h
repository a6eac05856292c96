// What a viewer asks of the player, from a key, the command line (--keys)
// or the page's controls. None of it reaches the emulated keyboard.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class PlayerCommand : uint8_t {
  TOGGLE_PAUSE,
  PAUSE,
  PLAY,
  STEP,            // one retrace forward; pauses first when playing
  SEEK_TO,         // ns: an emulated time
  SEEK_BY,         // ns: a signed step from the frame shown
  PREVIOUS_SCENE,  // the start of this scene, or of the one before when just begun
  NEXT_SCENE,
  RESTART,  // power-on again, with no key of the viewer's
  SLOWER,   // to the next speed step down (SPEED_STEPS)
  FASTER,
  NORMAL_SPEED,
  SET_SPEED,   // speed
  SCREENSHOT,  // the frame shown, as a PNG file
  TOGGLE_OVERLAY,
  TOGGLE_HELP,
};

struct PlayerAction {
  PlayerCommand command = PlayerCommand::TOGGLE_PAUSE;
  int64_t ns = 0;
  double speed = 1;
};

// An action at a time of the viewer's clock (viewer_clock.h).
struct ScriptedAction {
  uint64_t at_ns;
  PlayerAction action;
};

inline constexpr double SPEED_STEPS[] = {0.125, 0.25, 0.5, 1, 2, 4, 8};
inline constexpr double SLOWEST_SPEED = SPEED_STEPS[0];
inline constexpr double FASTEST_SPEED = SPEED_STEPS[std::size(SPEED_STEPS) - 1];
double slower_speed(double speed);
double faster_speed(double speed);

// The script's names: pause, play, step, seek=TIME, restart, previous,
// next, slower, faster, speed=X, screenshot, overlay, help; nothing for others.
std::optional<PlayerAction> parse_player_action(std::string_view text);
inline constexpr const char* PLAYER_ACTION_NAMES =
    "pause, play, step, seek=TIME, restart, previous, next, slower, faster, speed=X, screenshot, "
    "overlay, help";

}  // namespace host
