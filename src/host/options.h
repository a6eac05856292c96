// kvdemo's command line: what the user asked for, checked before anything
// runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/crt_scaler.h"
#include "host/option_values.h"
#include "host/terminal_colours.h"
#include "pc/profile.h"

namespace host {

enum class Display { AUTO, WINDOW, TERMINAL, NONE };

struct Screenshot {
  uint64_t at_ns;
  std::filesystem::path file;
};

struct Options {
  Display display = Display::AUTO;
  bool fullscreen = false;
  int window_width = 0, window_height = 0;  // --window-size; 0: from the desktop's size
  Look look;                                // --scale, --crt: the window's picture
  bool record_crt = false;                  // the CRT look in the --record video too
  bool whole_frames = false;                // each frame the screen at the retrace, no tear
  const pc::Profile* profile = nullptr;
  bool turbo = false;
  bool realtime = false;
  std::filesystem::path record;      // empty: no video
  std::filesystem::path frames_dir;  // empty: no PNG frames
  bool replace = false;  // an existing record file or the frames in frames_dir may be replaced
  std::vector<Screenshot> screenshots;
  std::vector<ScriptedKey> keys;
  std::vector<ScriptedAction> actions;  // player actions, on the viewer's clock
  int start_at = 0;  // scene number 1..10; 0 plays from power-on (or start_at_ns)
  std::optional<uint64_t> start_at_ns;  // output starts with the frame at this emulated time
  double speed = 1;
  bool paused = false;
  std::optional<uint64_t> duration_ns;
  bool timeline = false;
  std::optional<ColourDepth> terminal_colours;  // none: what the terminal says
  std::optional<uint64_t> terminal_rate;  // bytes a second, 0 no cap; none: by where the display is
  std::filesystem::path dir = ".";        // --dir, else where the volume is found (data_lookup.h)
  bool dir_named = false;                 // dir came from --dir

  bool records() const { return !record.empty() || !frames_dir.empty() || !screenshots.empty(); }
};

struct ParsedOptions {
  std::optional<Options> options;  // empty: exit at once with exit_status
  int exit_status = 0;             // 0 after --help, --version, --machine list; 2 on errors
  std::string out;                 // text for standard output
  std::string error;               // one line for standard error
};

ParsedOptions parse_options(int argc, const char* const* argv);

}  // namespace host
