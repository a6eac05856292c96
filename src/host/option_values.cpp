/*
 * Turns the text of option values into times, speeds, key scripts, scenes and sizes, and words the
 * message when a text is refused. A parser prints nothing and reports failure with an empty
 * optional, or with 0 for a scene; the caller then hands the same text to the matching problem
 * function, which reads it again to choose its words. Times in key scripts and start values go
 * through parse_seconds, so a change to the forms it accepts reaches them too. Nothing is kept
 * between calls.
 */
#include "host/option_values.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/scene_table.h"
#include "host/key_names.h"

namespace host {

namespace {

// Together the two limits keep parse_seconds below 10^18 ns, which fits in 64 bits, so its loops
// need no overflow check.
constexpr int MAX_SECONDS_DIGITS = 9;   // up to about 31 years of emulated time
constexpr int MAX_FRACTION_DIGITS = 9;  // nanoseconds
constexpr std::string_view SCENE_SUFFIX = "_scene";
constexpr uint64_t NS_PER_S = 1'000'000'000;
constexpr const char* LONGEST_SECONDS =
    "999999999.999999999";  // MAX_SECONDS_DIGITS and MAX_FRACTION_DIGITS nines

// Strips spaces but not tabs. The result points into the caller's characters and must not outlive
// them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// Works in integers, so no decimal is rounded: "12.5" gives 12 * 10^9, then 5 * 100'000'000, in
// all 12'500'000'000.
std::optional<uint64_t> parse_seconds(std::string_view text) {
  text = trim(text);
  const size_t dot = text.find('.');
  // Without a point, dot is npos and the whole text is taken.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Refuses "" and "."; ".5" passes as half a second, while "12." is refused below.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > MAX_SECONDS_DIGITS || fraction.size() > MAX_FRACTION_DIGITS)
    return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  uint64_t ns = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ns = ns * 10 + uint64_t(c - '0');
  }
  ns *= 1'000'000'000;
  // The weight of the first decimal in nanoseconds; a ninth decimal weighs 1.
  uint64_t scale = 100'000'000;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ns += uint64_t(c - '0') * scale;
    scale /= 10;
  }
  return ns;
}

// Integer division drops what is below a millisecond: 12'345'678'901 gives "12.345".
std::string format_seconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu",
                static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns / 1'000'000 % 1000));
  return text;
}

std::optional<uint64_t> parse_time(std::string_view text) {
  text = trim(text);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return parse_seconds(text);
  const std::string_view minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
  // The minutes are read as if they were seconds, so 60 times the result is their length in
  // nanoseconds: "1:23.5" gives 60 s + 23.5 s = 83.5 s. A second colon fails as a non-digit in the
  // seconds.
  const auto m = parse_seconds(minutes);
  const auto s = parse_seconds(seconds);
  // parse_seconds alone would take "1.5" as minutes.
  const bool whole_minutes = !minutes.empty() && minutes.find('.') == std::string_view::npos;
  if (!m || !s || !whole_minutes || *s >= 60 * NS_PER_S) return std::nullopt;
  return *m * 60 + *s;
}

std::optional<double> parse_speed(std::string_view text) {
  const std::string digits(trim(text));
  // Plain decimals only: no sign, exponent, hexadecimal or "inf".
  if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string::npos)
    return std::nullopt;
  // strtod stops at the first character it cannot use, so the end check refuses "1.2.3" and a lone
  // ".". The copy in digits gives it the terminator a view lacks.
  char* end = nullptr;
  const double speed = std::strtod(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  if (!(speed >= SLOWEST_SPEED && speed <= FASTEST_SPEED)) return std::nullopt;
  return speed;
}

// One bad item refuses the whole script. An empty text or a trailing comma leaves an item without
// a colon and is refused as well. Entries stay in the order written, not sorted by time.
std::optional<KeyScript> parse_key_script(std::string_view text) {
  KeyScript script;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto at = parse_seconds(item.substr(0, colon));
    if (!at) return std::nullopt;
    const std::string_view name = trim(item.substr(colon + 1));
    // Keys are tried before actions, so a name known to both would be a key.
    if (const auto key = key_by_name(name)) script.keys.push_back({*at, *key});
    else if (const auto action = parse_player_action(name))
      script.actions.push_back({*at, *action});
    else return std::nullopt;
    if (comma == std::string_view::npos) return script;
    text.remove_prefix(comma + 1);
  }
}

// Splits the text as parse_key_script does, but passes over items with a bad time: "x:esc,5:foo"
// is reported for foo. Without a bad name the expected form is given.
std::string key_script_problem(std::string_view text) {
  const std::string head = "--keys " + std::string(text) + ": ";
  for (std::string_view rest = text;;) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const size_t colon = item.find(':');
    if (colon != std::string_view::npos && parse_seconds(item.substr(0, colon))) {
      const std::string_view name = trim(item.substr(colon + 1));
      if (!key_by_name(name) && !parse_player_action(name))
        return head + "'" + std::string(name) +
               "' is neither a key nor a player action; the keys are " + KEY_NAMES +
               ", the actions " + PLAYER_ACTION_NAMES;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return head + "expected SECONDS:KEY,..., as in 12.5:space,40:esc,45:pause";
}

int parse_scene(std::string_view text) {
  std::string name(trim(text));
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // From here text views the lower-case copy, so name must stay unchanged until the return.
  text = name;
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // A text that is a number throughout is settled here, in range or not; "3x" goes on to the
  // names.
  if (ec == std::errc() && end == text.data() + text.size())
    return number >= 1 && number <= 10 ? number : 0;
  const demo::SceneTable table = demo::empty_scene_table();
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string_view routine = table[i].routine_name;
    // Table positions count from 0, scene numbers from 1.
    if (text == routine || name + std::string(SCENE_SUFFIX) == routine) return int(i + 1);
  }
  return 0;
}

std::string scene_names() {
  std::string out;
  for (const demo::SceneEntry& e : demo::empty_scene_table()) {
    std::string_view name = e.routine_name;
    if (name.ends_with(SCENE_SUFFIX)) name.remove_suffix(SCENE_SUFFIX.size());
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::optional<StartAt> parse_start_at(std::string_view text) {
  // Scenes come first, so "3" is scene 3. "83" is no scene and has no point or colon, so it is
  // refused rather than guessed to be a time.
  if (const int scene = parse_scene(text)) return StartAt{.scene = scene};
  if (text.find_first_of(".:") == std::string_view::npos) return std::nullopt;
  if (const auto ns = parse_time(text)) return StartAt{.ns = *ns};
  return std::nullopt;
}

std::string start_at_problem(std::string_view text) {
  return "--start-at " + std::string(text) + ": expected a scene, 1 to 10 or a name (" +
         scene_names() +
         "), or a time with its point or colon, as in 83.5, 83.0 or 1:23.5 (seconds below 60)";
}

std::string speed_problem(std::string_view text) {
  return "--speed " + std::string(text) + ": expected a speed from 0.125 to 8, as in 0.5 or 2";
}

// Expects a text that parse_seconds refused or read as zero; it does not test for a valid one.
std::string duration_problem(std::string_view text) {
  const std::string head = "--duration " + std::string(text) + ": ";
  const std::string_view t = trim(text);
  const size_t dot = t.find('.');
  if (dot != std::string_view::npos && t.size() - dot - 1 > MAX_FRACTION_DIGITS) {
    // Reads the value cut to nine decimals: "0.0000000001" becomes 0 and is "below" the
    // resolution, "1.0000000001" becomes 1 s and is "finer than" it. A text of zeros alone falls
    // through to the general message.
    const auto whole_ns = parse_seconds(t.substr(0, dot + 1 + MAX_FRACTION_DIGITS));
    const bool digits = t.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
    const bool above_zero = t.find_first_not_of("0.") != std::string_view::npos;
    if (whole_ns && digits && above_zero)
      return head + (*whole_ns == 0 ? "below" : "finer than") +
             " the clock's 1 ns resolution (at most 9 decimals)";
  }
  // A number past the clock's count of seconds, in digits or as 1e9.
  char* end = nullptr;
  const std::string number(t);
  const double value = std::strtod(number.c_str(), &end);
  if (!number.empty() && end == number.c_str() + number.size() && value >= 1e9)
    return head + "longer than the longest run, " + LONGEST_SECONDS + " seconds (about 31 years)";
  return head + "expected a number of seconds above 0 and at most " + LONGEST_SECONDS +
         ", as in 30 or 2.5";
}

std::optional<WindowSize> parse_window_size(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto side = [](std::string_view digits) -> std::optional<int> {
    int v = 0;
    // The whole side must be used up, so "1280x960x2" fails at its second x; spaces are not
    // trimmed and fail too.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      return std::nullopt;
    if (v < WINDOW_SIZE_MIN || v > WINDOW_SIZE_MAX) return std::nullopt;
    return v;
  };
  const auto w = side(text.substr(0, x)), h = side(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return WindowSize{*w, *h};
}

std::string window_size_problem(std::string_view text) {
  return "--window-size " + std::string(text) + ": expected WIDTHxHEIGHT, each " +
         std::to_string(WINDOW_SIZE_MIN) + " to " + std::to_string(WINDOW_SIZE_MAX) +
         ", as in 1280x960";
}

}  // namespace host
