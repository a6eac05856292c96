// The values of kvdemo's options, as every front end reads them: the native
// command line and the page's address. Times are emulated seconds ("12.5"),
// kept as exact nanoseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/player_action.h"
#include "pc/keyboard.h"

namespace host {

struct ScriptedKey {
  uint64_t at_ns;
  pc::Key key;
};

// "12", "12.5", "0.001": nanoseconds; nothing for anything else.
std::optional<uint64_t> parse_seconds(std::string_view text);
// Seconds with three decimals, truncated: "12.500".
std::string format_seconds(uint64_t ns);
// "83.5", "1:23.5" (minutes and seconds below 60): nanoseconds; nothing otherwise.
std::optional<uint64_t> parse_time(std::string_view text);
// "0.5", "2": a speed from SLOWEST_SPEED to FASTEST_SPEED; nothing otherwise.
std::optional<double> parse_speed(std::string_view text);

// A --keys script: program keys at emulated seconds, player actions at
// seconds of the viewer's clock.
struct KeyScript {
  std::vector<ScriptedKey> keys;
  std::vector<ScriptedAction> actions;
};
// "12.5:space,40:esc,45:pause,47:seek=12"; nothing when an item does not parse.
std::optional<KeyScript> parse_key_script(std::string_view text);
// Why a key script is refused: the first name that is neither a key nor a
// player action, with the names there are, or the form expected.
std::string key_script_problem(std::string_view text);
inline constexpr const char* KEY_NAMES =
    "esc, space, enter, up, down, left, right, a to z and 0 to 9";
// "3", "rotozoom_scene" or "rotozoom": the scene number 1..10, or 0.
int parse_scene(std::string_view text);
// --start-at: a whole number is a scene (parse_scene), a time has its point
// or colon (parse_time); nothing for anything else.
struct StartAt {
  int scene = 0;
  std::optional<uint64_t> ns{};
};
std::optional<StartAt> parse_start_at(std::string_view text);
// Why a --start-at value is refused.
std::string start_at_problem(std::string_view text);
// "face, dot_objects, ..., credits": the names a start scene is given by.
std::string scene_names();
struct WindowSize {
  int width, height;
};
inline constexpr int WINDOW_SIZE_MIN = 64, WINDOW_SIZE_MAX = 16384;
// "1280x960": each side WINDOW_SIZE_MIN to WINDOW_SIZE_MAX; nothing otherwise.
std::optional<WindowSize> parse_window_size(std::string_view text);
std::string window_size_problem(std::string_view text);
// Why a duration is refused; a decimal finer than the clock is told apart.
std::string duration_problem(std::string_view text);
// Why a --speed value is refused.
std::string speed_problem(std::string_view text);

}  // namespace host
