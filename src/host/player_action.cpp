/*
 * Steps the speed along SPEED_STEPS and turns a script's words into player actions. Plain names
 * must match whole; seek= and speed= hand the rest of the text to the option parsers, and a value
 * these reject makes the whole action nothing.
 */
#include "host/player_action.h"

#include <iterator>

#include "host/option_values.h"

namespace host {

double slower_speed(double speed) {
  for (auto it = std::rbegin(SPEED_STEPS); it != std::rend(SPEED_STEPS); ++it)
    if (*it < speed) return *it;
  return SLOWEST_SPEED;
}

double faster_speed(double speed) {
  for (double step : SPEED_STEPS)
    if (step > speed) return step;
  return FASTEST_SPEED;
}

std::optional<PlayerAction> parse_player_action(std::string_view text) {
  struct Named {
    std::string_view name;
    PlayerCommand command;
  };
  // PLAYER_ACTION_NAMES in the header repeats these names by hand, so change both together.
  static constexpr Named PLAIN[] = {
      {"pause", PlayerCommand::PAUSE},
      {"play", PlayerCommand::PLAY},
      {"step", PlayerCommand::STEP},
      {"restart", PlayerCommand::RESTART},
      {"previous", PlayerCommand::PREVIOUS_SCENE},
      {"next", PlayerCommand::NEXT_SCENE},
      {"slower", PlayerCommand::SLOWER},
      {"faster", PlayerCommand::FASTER},
      {"screenshot", PlayerCommand::SCREENSHOT},
      {"overlay", PlayerCommand::TOGGLE_OVERLAY},
      {"help", PlayerCommand::TOGGLE_HELP},
  };
  for (const Named& n : PLAIN)
    if (text == n.name) return PlayerAction{n.command};
  if (text.starts_with("seek=")) {
    const auto at = parse_time(text.substr(5));
    if (!at) return std::nullopt;
    return PlayerAction{PlayerCommand::SEEK_TO, int64_t(*at)};
  }
  if (text.starts_with("speed=")) {
    const auto speed = parse_speed(text.substr(6));
    if (!speed) return std::nullopt;
    return PlayerAction{PlayerCommand::SET_SPEED, 0, *speed};
  }
  return std::nullopt;
}

}  // namespace host
