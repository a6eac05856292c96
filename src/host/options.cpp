#include "host/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "demo/scene_table.h"
#include "host/key_names.h"
#include "host/video_recorder.h"

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

namespace host {

namespace {

constexpr int MAX_SECONDS_DIGITS = 9;   // up to about 31 years of emulated time
constexpr int MAX_FRACTION_DIGITS = 9;  // nanoseconds
constexpr std::string_view SCENE_SUFFIX = "_scene";

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool directory_writable(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

std::filesystem::path parent_or_here(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool has_extension(const std::filesystem::path& p, std::string_view ext) {
  std::string e = p.extension().string();
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Whether a program is found on PATH, as posix_spawnp would look for it.
bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    std::filesystem::path dir(std::string(rest.substr(0, colon)));
    if (dir.empty()) dir = ".";
    if (::access((dir / std::string(program)).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The first problem with the output paths, or "".
std::string check_outputs(const Options& o) {
  if (!o.record.empty()) {
    const RecordingFormat format = recording_format(o.record);
    if (format == RecordingFormat::UNKNOWN)
      return "--record " + o.record.string() + ": the name must end in .mp4, .mkv, .webm or .y4m";
    if (format != RecordingFormat::Y4M && !on_path("ffmpeg"))
      return "--record " + o.record.string() +
             ": recording to this format needs the ffmpeg program, which is not installed "
             "(or record to .y4m)";
    std::ofstream probe(o.record, std::ios::binary | std::ios::app);
    if (!probe) return "--record " + o.record.string() + ": cannot write this file";
  }
  if (!o.frames_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.frames_dir, ec);
    if (!directory_writable(o.frames_dir))
      return "--frames " + o.frames_dir.string() + ": cannot write PNG files into this directory";
  }
  for (const Screenshot& s : o.screenshots) {
    if (!has_extension(s.file, ".png"))
      return "--screenshot " + s.file.string() + ": the file name must end in .png";
    if (!directory_writable(parent_or_here(s.file)))
      return "--screenshot " + s.file.string() + ": cannot write into its directory";
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.dir, ec))
    return "--dir " + o.dir.string() + (std::filesystem::exists(o.dir, ec) ? ": not a directory" : ": no such directory");
  return "";
}

// "face, dot_objects, ..., credits": the names --start-at takes.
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

// Why a --duration is refused; a decimal finer than the clock is told apart.
std::string duration_problem(std::string_view text) {
  const std::string head = "--duration " + std::string(text) + ": ";
  const std::string_view t = trim(text);
  const size_t dot = t.find('.');
  if (dot != std::string_view::npos && t.size() - dot - 1 > MAX_FRACTION_DIGITS) {
    const auto whole_ns = parse_seconds(t.substr(0, dot + 1 + MAX_FRACTION_DIGITS));
    const bool digits = t.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
    const bool above_zero = t.find_first_not_of("0.") != std::string_view::npos;
    if (whole_ns && digits && above_zero)
      return head + (*whole_ns == 0 ? "below" : "finer than") + " the clock's 1 ns resolution (at most 9 decimals)";
  }
  return head + "expected a number of seconds above 0, as in 30 or 2.5";
}

std::string profile_list() {
  std::string out;
  for (const pc::Profile& p : pc::profiles()) {
    out += std::string(p.name);
    out += std::string(p.name.size() < 12 ? 12 - p.name.size() : 1, ' ');
    out += std::string(p.description) + "\n";
  }
  return out;
}

}  // namespace

std::optional<uint64_t> parse_seconds(std::string_view text) {
  text = trim(text);
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > MAX_SECONDS_DIGITS || fraction.size() > MAX_FRACTION_DIGITS) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  uint64_t ns = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ns = ns * 10 + uint64_t(c - '0');
  }
  ns *= 1'000'000'000;
  uint64_t scale = 100'000'000;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ns += uint64_t(c - '0') * scale;
    scale /= 10;
  }
  return ns;
}

std::string format_seconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns / 1'000'000 % 1000));
  return text;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(std::string_view text) {
  std::vector<ScriptedKey> keys;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto at = parse_seconds(item.substr(0, colon));
    const auto key = key_by_name(trim(item.substr(colon + 1)));
    if (!at || !key) return std::nullopt;
    keys.push_back({*at, *key});
    if (comma == std::string_view::npos) return keys;
    text.remove_prefix(comma + 1);
  }
}

int parse_scene(std::string_view text) {
  std::string name(trim(text));
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  text = name;
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec == std::errc() && end == text.data() + text.size())
    return number >= 1 && number <= 10 ? number : 0;
  const demo::SceneTable table = demo::empty_scene_table();
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string_view routine = table[i].routine_name;
    if (text == routine || name + std::string(SCENE_SUFFIX) == routine) return int(i + 1);
  }
  return 0;
}

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions result;
  Options o;
  CLI::App app{"Plays the presentation on an emulated PC.", "kvdemo"};
  app.set_version_flag("--version", "kvdemo " KV_VERSION);
  std::string display = "auto", machine = std::string(pc::default_profile().name);
  std::string record, frames, start_at, duration;
  std::vector<std::string> shots, key_scripts;
  std::string dir = ".";
  app.get_formatter()->column_width(32);
  app.add_option("--display", display, "auto (window, else terminal), window, terminal or none")
      ->type_name("MODE");
  app.add_flag("--fullscreen", o.fullscreen, "start the window full screen (Alt+Enter, F11 toggle)");
  app.add_option("--machine", machine, "emulated PC profile; list: show them")->type_name("NAME");
  app.add_flag("--turbo", o.turbo, "run as fast as possible, never waiting for the wall clock");
  app.add_flag("--realtime", o.realtime, "keep pace with the wall clock even when recording");
  app.add_option("--record", record, "write a video: .mp4, .mkv, .webm (through ffmpeg) or .y4m")->type_name("FILE");
  app.add_option("--frames", frames, "write every frame as a numbered PNG file into DIR")->type_name("DIR");
  app.add_option("--screenshot", shots, "save the frame at emulated second T (repeatable)")->type_name("T:FILE.png");
  app.add_option("--keys", key_scripts, "press keys at emulated seconds: esc space enter a..z 0..9 arrows")
      ->type_name("T:KEY,...");
  app.add_option("--start-at", start_at, "play from scene 1..10 (or its name), the part before in turbo")
      ->type_name("SCENE");
  app.add_option("--duration", duration, "end the run this many emulated seconds after output starts")
      ->type_name("SECONDS");
  app.add_flag("--timeline", o.timeline, "print the timeline of the run after it");
  app.add_option("--dir", dir, "the directory that is the C: drive (default: the current one)")->type_name("DIR");
  app.footer("Scenes for --start-at, 1 to 10: " + scene_names() + " (with or without _scene, in any case).");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      result.out = dynamic_cast<const CLI::CallForVersion*>(&e) ? "kvdemo " KV_VERSION "\n" : app.help();
      return result;
    }
    result.exit_status = 2;
    result.error = std::string(e.what()) + " (see --help)";
    return result;
  }

  auto fail = [&](std::string message) {
    result.exit_status = 2;
    result.error = std::move(message);
    return result;
  };
  if (machine == "list") {
    result.out = profile_list();
    return result;
  }
  o.profile = pc::find_profile(machine);
  if (!o.profile) return fail("--machine " + machine + ": no such profile (--machine list shows them)");
  if (o.turbo && o.realtime) return fail("--turbo and --realtime exclude each other");
  if (display == "window") o.display = Display::WINDOW;
  else if (display == "terminal") o.display = Display::TERMINAL;
  else if (display == "none") o.display = Display::NONE;
  else if (display != "auto") return fail("--display " + display + ": expected auto, window, terminal or none");
  o.record = record;
  o.frames_dir = frames;
  o.dir = dir;
  for (const std::string& s : shots) {
    const size_t colon = s.find(':');
    const auto at = colon == std::string::npos ? std::nullopt : parse_seconds(s.substr(0, colon));
    if (!at || colon + 1 >= s.size())
      return fail("--screenshot " + s + ": expected SECONDS:FILE.png, as in 12.5:shot.png");
    o.screenshots.push_back({*at, s.substr(colon + 1)});
  }
  for (const std::string& k : key_scripts) {
    const auto keys = parse_key_script(k);
    if (!keys) return fail("--keys " + k + ": expected SECONDS:KEY,..., as in 12.5:space,40:esc");
    o.keys.insert(o.keys.end(), keys->begin(), keys->end());
  }
  if (!start_at.empty()) {
    o.start_at = parse_scene(start_at);
    if (!o.start_at)
      return fail("--start-at " + start_at + ": expected a scene number 1 to 10 or a scene name: " + scene_names());
  }
  if (!duration.empty()) {
    o.duration_ns = parse_seconds(duration);
    if (!o.duration_ns || *o.duration_ns == 0) return fail(duration_problem(duration));
  }
  if (std::string problem = check_outputs(o); !problem.empty()) return fail(problem);
  result.options = std::move(o);
  return result;
}

}  // namespace host
