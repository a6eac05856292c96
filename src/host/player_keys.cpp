/*
 * Ties the player's keys to their actions and to the words that describe them. The switch decides
 * what a key does, while HELP only holds text, which the overlay, the status line and the --help
 * paragraph share. Nothing links the two, so a changed key needs an edit in both.
 */
#include "host/player_keys.h"

#include <algorithm>

namespace host {

namespace {

// The 5 s and the 1/8x to 8x are typed out here; they have to follow SEEK_STEP_NS and SPEED_STEPS.
// The last row has no PlayerKey.
constexpr PlayerKeyHelp HELP[] = {
    {"Pause, F5", "pause / play"},
    {".", "one retrace forward (pauses)"},
    {"Shift+Left, Shift+Right", "back / forward 5 s"},
    {"Page Up, Page Down", "previous / next scene"},
    {"Home", "restart"},
    {"[, ]", "slower / faster (1/8x to 8x)"},
    {"Backspace", "speed 1x"},
    {"F12", "screenshot (PNG)"},
    {"Tab", "overlay on / off"},
    {"F1", "this help"},
    {"Alt+Enter, F11", "full screen"},
};

}  // namespace

PlayerAction player_action_of(PlayerKey key) {
  switch (key) {
    case PlayerKey::PAUSE:
    case PlayerKey::F5: return {PlayerCommand::TOGGLE_PAUSE};
    case PlayerKey::PERIOD: return {PlayerCommand::STEP};
    case PlayerKey::SHIFT_LEFT: return {PlayerCommand::SEEK_BY, -SEEK_STEP_NS};
    case PlayerKey::SHIFT_RIGHT: return {PlayerCommand::SEEK_BY, SEEK_STEP_NS};
    case PlayerKey::PAGE_UP: return {PlayerCommand::PREVIOUS_SCENE};
    case PlayerKey::PAGE_DOWN: return {PlayerCommand::NEXT_SCENE};
    case PlayerKey::HOME: return {PlayerCommand::RESTART};
    case PlayerKey::LEFT_BRACKET: return {PlayerCommand::SLOWER};
    case PlayerKey::RIGHT_BRACKET: return {PlayerCommand::FASTER};
    case PlayerKey::BACKSPACE: return {PlayerCommand::NORMAL_SPEED};
    case PlayerKey::F12: return {PlayerCommand::SCREENSHOT};
    case PlayerKey::TAB: return {PlayerCommand::TOGGLE_OVERLAY};
    case PlayerKey::F1: return {PlayerCommand::TOGGLE_HELP};
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return {PlayerCommand::TOGGLE_HELP};
}

std::span<const PlayerKeyHelp> player_key_help() { return HELP; }

std::string player_keys_text() {
  std::string out =
      "Keys of the player (never passed to the program; in a terminal, those it delivers):\n";
  for (const PlayerKeyHelp& h : HELP) {
    std::string keys = std::string("  ") + h.keys;
    // Pads the keys to 28 columns so the descriptions line up; longer keys still get one space, so
    // 28 characters become 29.
    keys.resize(std::max<size_t>(keys.size() + 1, 28), ' ');
    out += keys + h.what + "\n";
  }
  out +=
      "Every other key, Esc too, goes to the program, where it ends the scene that is playing, as "
      "it always "
      "did. To quit, close the window or press Ctrl+C. Screenshots go to the current directory, "
      "named by "
      "scene and emulated time (scene04-rotozoom_scene-41.250.png).\n";
  return out;
}

}  // namespace host
