/*
 * Builds the one-line texts about the player, leaving out whatever is not known or does not apply.
 */
#include "host/player_text.h"

#include <cstdio>

#include "host/option_values.h"
#include "host/player_keys.h"

namespace host {

std::string speed_text(double speed) {
  char text[16];
  // Only speeds whose inverse is whole become fractions: 0.25 gives 1/4x, while 0.3 gives 3.33 and
  // prints as 0.3x. Testing speed > 0 first keeps zero out of the division.
  if (speed < 1 && speed > 0 && 1 / speed == double(int(1 / speed)))
    std::snprintf(text, sizeof text, "1/%dx", int(1 / speed));
  else std::snprintf(text, sizeof text, "%gx", speed);
  return text;
}

std::string status_line(const PlayerStatus& s) {
  std::string name(s.scene_name);
  if (name.ends_with("_scene")) name.resize(name.size() - 6);
  // Scene 0 means none has begun, so the name is ignored.
  std::string out = s.scene ? "scene " + std::to_string(s.scene) + " " + name : "starting";
  out += " | " + format_seconds(s.position_ns);
  if (s.length_ns) out += " / " + format_seconds(s.length_ns);
  out += " s | " + speed_text(s.speed);
  if (s.paused) out += " | paused";
  if (s.seeking) out += " | seeking";
  return out;
}

std::string keys_line() {
  std::string out;
  for (const PlayerKeyHelp& h : player_key_help()) {
    if (!out.empty()) out += " | ";
    out += std::string(h.keys) + ": " + h.what;
  }
  return out;
}

}  // namespace host
