// kvdemo's command line: what the user asked for, checked before anything
// runs. Times are emulated seconds ("12.5"), kept as exact nanoseconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/profile.h"

namespace host {

enum class Display { AUTO, WINDOW, TERMINAL, NONE };

struct ScriptedKey {
  uint64_t at_ns;
  pc::Key key;
};

struct Screenshot {
  uint64_t at_ns;
  std::filesystem::path file;
};

struct Options {
  Display display = Display::AUTO;
  bool fullscreen = false;
  const pc::Profile* profile = nullptr;
  bool turbo = false;
  bool realtime = false;
  std::filesystem::path record;      // empty: no video
  std::filesystem::path frames_dir;  // empty: no PNG frames
  std::vector<Screenshot> screenshots;
  std::vector<ScriptedKey> keys;
  int start_at = 0;                  // scene number 1..10; 0 plays from power-on
  std::optional<uint64_t> duration_ns;
  bool timeline = false;
  std::filesystem::path dir = ".";

  bool records() const { return !record.empty() || !frames_dir.empty() || !screenshots.empty(); }
};

struct ParsedOptions {
  std::optional<Options> options;  // empty: exit at once with exit_status
  int exit_status = 0;             // 0 after --help, --version, --machine list; 2 on errors
  std::string out;                 // text for standard output
  std::string error;               // one line for standard error
};

ParsedOptions parse_options(int argc, const char* const* argv);

// "12", "12.5", "0.001": nanoseconds; nothing for anything else.
std::optional<uint64_t> parse_seconds(std::string_view text);
// Seconds with three decimals, truncated: "12.500".
std::string format_seconds(uint64_t ns);
// "12.5:space,40:esc"; nothing when an item does not parse.
std::optional<std::vector<ScriptedKey>> parse_key_script(std::string_view text);
// "3", "rotozoom_scene" or "rotozoom": the scene number 1..10, or 0.
int parse_scene(std::string_view text);

}  // namespace host
