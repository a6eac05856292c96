/*
 * Turns the command line into checked Options, or into a text or an error that ends the run. CLI11
 * writes flags straight into Options and the other values as text into RawOptions; check_display
 * and then check_run convert those texts, and check_outputs looks at the paths last. Each check
 * returns the first problem as a message, "" when there is none, and parse_options turns a problem
 * into exit status 2. Apart from making the --frames directory, the checks leave the file system
 * as it is.
 */
#include "host/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/data_lookup.h"
#include "host/player_keys.h"
#include "host/png_file.h"
#include "host/video_recorder.h"

#ifndef KV_VERSION
// Must be a string literal, since it is joined to "kvdemo " at compile time.
#define KV_VERSION "unknown"
#endif

namespace host {

namespace {

// A bare "shot.png" has an empty parent path, which the system calls below could not look up; "."
// stands for it.
std::filesystem::path parent_or_here(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The extension asked for must be in lower case and with its point; the file's may be in any case,
// so "A.PNG" matches ".png".
bool has_extension(const std::filesystem::path& p, std::string_view ext) {
  std::string e = p.extension().string();
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Whether a program is found on PATH, as posix_spawnp would look for it.
bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to the usual system directories.
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    std::filesystem::path dir(std::string(rest.substr(0, colon)));
    // An empty entry, as between the colons of "/usr/bin::/bin", means the current directory.
    if (dir.empty()) dir = ".";
    if (::access((dir / std::string(program)).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

constexpr const char* REPLACE_HINT = "pass --replace to replace";

// Why no file can be made in dir, or "": the directory named, with the host's reason.
std::string directory_problem(const std::filesystem::path& dir) {
  // With an error code these calls return false on failure instead of throwing, so a failure
  // becomes a message here.
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return "no such directory " + dir.string();
  if (!std::filesystem::is_directory(dir, ec)) return dir.string() + " is not a directory";
  if (::access(dir.c_str(), W_OK) != 0)
    return "cannot write into " + dir.string() + ": " + std::strerror(errno);
  return "";
}

// Why a recording cannot go to file, or "". A regular file is another
// run's (or anything else's) and is kept unless replace; a device or a
// pipe, directly or through a link, is written to.
std::string record_file_problem(const std::filesystem::path& file, bool replace) {
  std::error_code ec;
  // status follows links, so a link is judged by what it leads to.
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (std::filesystem::is_directory(status)) return "is a directory";
  if (std::filesystem::is_regular_file(status))
    return replace ? ""
                   : std::string("the file exists: ") + REPLACE_HINT + " it, or name another file";
  if (std::filesystem::exists(status))
    return ::access(file.c_str(), W_OK) == 0
               ? ""
               : std::string("cannot write it: ") + std::strerror(errno);
  // Nothing is there yet, so what counts is whether the directory can take a new file.
  return directory_problem(parent_or_here(file));
}

// The first problem with the output paths, or "".
std::string check_outputs(const Options& o) {
  // Runs from parse_options before any output is opened. A later problem does not undo what an
  // earlier step did: a --frames directory made here stays when a screenshot is then refused.
  if (!o.record.empty()) {
    // The name decides the format, and an unknown ending is reported before ffmpeg is looked for;
    // .y4m needs no other program.
    const RecordingFormat format = recording_stream_format(o.record);
    if (format == RecordingFormat::UNKNOWN)
      return "--record " + o.record.string() + ": the name must end in .mp4, .mkv, .webm or .y4m";
    if (format != RecordingFormat::Y4M && !on_path("ffmpeg"))
      return "--record " + o.record.string() +
             ": recording to this format needs the ffmpeg program, which is not installed "
             "(or record to .y4m)";
    if (std::string problem = record_file_problem(o.record, o.replace); !problem.empty())
      return "--record " + o.record.string() + ": " + problem;
  }
  if (!o.frames_dir.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(o.frames_dir, ec) &&
        !std::filesystem::is_directory(o.frames_dir, ec))
      return "--frames " + o.frames_dir.string() + ": not a directory";
    // create_directories also returns false when the directory is there already, so the error code
    // tells that from a failure.
    if (!std::filesystem::create_directories(o.frames_dir, ec) && ec)
      return "--frames " + o.frames_dir.string() + ": cannot make this directory: " + ec.message();
    // Checked after the directory is made, since one that was there before may not be writable.
    if (std::string problem = directory_problem(o.frames_dir); !problem.empty())
      return "--frames " + o.frames_dir.string() + ": " + problem;
    // Frames of an earlier run beyond this one's end would look like its own.
    if (const auto old = frame_files_in(o.frames_dir); !old.empty() && !o.replace)
      return "--frames " + o.frames_dir.string() + ": holds the frames of an earlier run (" +
             old.front().filename().string() + " ...): " + REPLACE_HINT +
             " them, or name another directory";
  }
  for (const Screenshot& s : o.screenshots) {
    if (!has_extension(s.file, ".png"))
      return "--screenshot " + s.file.string() + ": the file name must end in .png";
    std::error_code ec;
    if (std::filesystem::is_directory(s.file, ec))
      return "--screenshot " + s.file.string() + ": is a directory";
    // pathconf gives -1 when there is no limit or the directory cannot be asked, and the length is
    // then not judged; a missing directory is named by the check after it. With a limit of 255
    // bytes, a name of 256 is refused.
    const long name_max = ::pathconf(parent_or_here(s.file).c_str(), _PC_NAME_MAX);
    if (name_max > 0 && s.file.filename().string().size() > size_t(name_max))
      return "--screenshot " + s.file.string() + ": the name is too long for the file system";
    if (std::string problem = directory_problem(parent_or_here(s.file)); !problem.empty())
      return "--screenshot " + s.file.string() + ": " + problem;
  }
  // A directory it may not even look at gives the host's reason, not "no such".
  std::error_code ec;
  const std::filesystem::file_status dir = std::filesystem::status(o.dir, ec);
  // A missing directory may set the error code too; it is let through so that the wording below
  // applies.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return "--dir " + o.dir.string() + ": " + ec.message();
  if (!std::filesystem::is_directory(dir))
    return "--dir " + o.dir.string() +
           (std::filesystem::exists(dir) ? ": not a directory" : ": no such directory");
  return "";
}

// Where the C: drive is looked for without --dir, with this process's directories.
std::string data_lookup_text() {
  // Uses the same search as check_run does without --dir, so the help shows the directories that
  // would be tried from here.
  std::string out = "Without --dir, the C: drive is the current directory when it holds " +
                    std::string(VOLUME_FILE) + ",\nelse the first of these that holds it:\n";
  for (const std::filesystem::path& dir : volume_search_dirs(data_search_here()))
    out += "  " + dir.string() + "\n";
  return out;
}

// "500000", "500k", "2M": bytes a second (k a thousand, M a million).
std::optional<uint64_t> parse_byte_rate(std::string_view text) {
  // "500k" becomes "500" with scale 1000, so 500000. A lone "k" leaves no digits and is refused.
  uint64_t scale = 1;
  if (text.ends_with('k')) scale = 1000;
  else if (text.ends_with('M')) scale = 1000000;
  if (scale != 1) text.remove_suffix(1);
  // Twelve digits times a million stay below 10^18, so neither the loop nor the product overflows.
  if (text.empty() || text.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
  }
  return value * scale;
}

// Puts the words CLI11 left over back into command-line order by walking argv. For leftovers a and
// b given as "b --turbo a" it lists "b a". The list is taken by value because it is used up on the
// way.
std::string unexpected_words(int argc, const char* const* argv, std::vector<std::string> words) {
  std::string listed;
  int count = 0;
  for (int i = 1; i < argc; ++i)
    if (auto word = std::find(words.begin(), words.end(), argv[i]); word != words.end()) {
      listed += (count++ ? " " : "") + *word;
      // Removing the word keeps a repeated argument from being listed more often than it was left
      // over.
      words.erase(word);
    }
  return std::string(count == 1 ? "The following argument was not expected: "
                                : "The following arguments were not expected: ") +
         listed;
}

// Descriptions start at column 12: a name of 7 characters gets 5 spaces, one of 12 or more gets a
// single space.
std::string profile_list() {
  std::string out;
  for (const pc::Profile& p : pc::profiles()) {
    out += std::string(p.name);
    out += std::string(p.name.size() < 12 ? 12 - p.name.size() : 1, ' ');
    out += std::string(p.description) + "\n";
  }
  return out;
}

// The options' values as the command line gives them, before they are checked.
struct RawOptions {
  // These two hold real defaults, as scale does below. In the other strings empty means not given,
  // which holds because parse_command_line refuses an empty value on the command line.
  std::string display = "auto", machine = std::string(pc::default_profile().name);
  std::string record, frames, start_at, duration, scale = "sharp", window_size, speed,
                                                  terminal_colours, terminal_rate;
  std::vector<std::string> shots, key_scripts;
  std::string dir;
  // Belongs to the CLI::App, so it is valid as long as the app lives. check_run asks it whether
  // --dir was given.
  CLI::Option* dir_option = nullptr;
};

// Binds the options to fields of o and raw by reference; the values arrive during the parse, so
// both must still be in place then. What needs conversion or a range check goes to raw, plain
// flags go to o. A new text option also needs its step in check_display or check_run, or its value
// has no effect.
void define_options(CLI::App& app, Options& o, RawOptions& raw) {
  app.set_version_flag("--version", "kvdemo " KV_VERSION);
  app.get_formatter()->column_width(32);
  app.add_option("--display", raw.display, "auto (window, else terminal), window, terminal or none")
      ->type_name("MODE");
  app.add_flag("--fullscreen", o.fullscreen,
               "start the window full screen (Alt+Enter, F11 toggle)");
  app.add_option("--window-size", raw.window_size, "open the window this size, as in 1280x960")
      ->type_name("WxH");
  app.add_option("--scale", raw.scale, "the window's scaling: sharp (default), integer or smooth")
      ->type_name("MODE");
  app.add_flag("--crt", o.look.crt, "scan lines and a soft mask in the window, as on a CRT");
  app.add_flag("--record-crt", o.record_crt, "the CRT look in the --record video too");
  app.add_flag(
      "--whole-frames", o.whole_frames,
      "each frame the screen at the retrace: no tear where a scene draws while it is shown");
  app.add_option("--machine", raw.machine, "emulated PC profile; list: show them")
      ->type_name("NAME");
  app.add_flag("--turbo", o.turbo, "run as fast as possible, never waiting for the wall clock");
  app.add_flag("--realtime", o.realtime, "keep pace with the wall clock even when recording");
  app.add_option("--record", raw.record,
                 "write a video: .mp4, .mkv, .webm (through ffmpeg) or .y4m")
      ->type_name("FILE");
  app.add_option("--frames", raw.frames, "write every frame as a numbered PNG file into DIR")
      ->type_name("DIR");
  // Two names for one flag, which covers both --record and --frames.
  app.add_flag(
      "--replace,--replace-frames", o.replace,
      "let --record replace an existing file, --frames the frames an earlier run left in DIR");
  app.add_option("--screenshot", raw.shots, "save the frame at emulated second T (repeatable)")
      ->type_name("T:FILE.png");
  app.add_option("--keys", raw.key_scripts,
                 "press keys at emulated seconds (esc space enter a..z 0..9 arrows), or act as the "
                 "viewer at seconds of the run (pause play step seek=T speed=X ...)")
      ->type_name("T:KEY,...");
  app.add_option("--start-at", raw.start_at,
                 "play from scene 1..10 (or its name) or from a time (83.5, 1:23.5), the part "
                 "before in turbo")
      ->type_name("SCENE|TIME");
  app.add_option("--speed", raw.speed, "play at this speed, 0.125 to 8 (default 1)")
      ->type_name("X");
  app.add_flag("--paused", o.paused, "start paused on the first frame shown");
  app.add_option("--duration", raw.duration,
                 "end the run this many emulated seconds after output starts")
      ->type_name("SECONDS");
  app.add_flag("--timeline", o.timeline, "print the timeline of the run after it");
  app.add_option("--terminal-colours", raw.terminal_colours,
                 "the terminal's colours: 24bit, 256 or 16 (default: what it says)")
      ->type_name("DEPTH");
  app.add_option("--terminal-rate", raw.terminal_rate,
                 "at most this many bytes a second to the terminal (500k, 2M; 0 no cap; default "
                 "500k over a remote shell)")
      ->type_name("BYTES");
  raw.dir_option =
      app.add_option("--dir", raw.dir, "the directory that is the C: drive (default: see below)")
          ->type_name("DIR");
  // Given as a function, the footer is built when the help is asked for, so an ordinary run does
  // not pay for the directory search.
  app.footer([] {
    return "Scenes for --start-at, 1 to 10: " + scene_names() +
           " (with or without _scene, in any case).\n\n" + player_keys_text() + "\n" +
           data_lookup_text();
  });
}

// Parses the command line; the result when it ends the run (help, version,
// an error), nothing when the values are to be checked.
std::optional<ParsedOptions> parse_command_line(CLI::App& app, int argc, const char* const* argv) {
  ParsedOptions result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions too, with exit code 0; other codes are
    // errors in the command line.
    if (e.get_exit_code() == 0) {
      // The text goes back to the caller to print, so nothing is written from here.
      result.out =
          dynamic_cast<const CLI::CallForVersion*>(&e) ? "kvdemo " KV_VERSION "\n" : app.help();
      return result;
    }
    result.exit_status = 2;
    result.error = std::string(e.what()) + " (see --help)";
    // The words that were not expected, in the order they were given.
    if (dynamic_cast<const CLI::ExtrasError*>(&e))
      result.error = unexpected_words(argc, argv, app.remaining()) + " (see --help)";
    return result;
  }
  // An empty value ("--record ''") is no value: refused, never ignored.
  for (const CLI::Option* option : app.get_options())
    for (const std::string& value : option->results())
      if (value.empty() && option->get_expected_min() > 0) {
        // Options that expect a value come here; a flag expects none and is passed over.
        result.exit_status = 2;
        result.error = option->get_name() + " '': an empty value (see --help)";
        return result;
      }
  return std::nullopt;
}

// The machine, the display and the window's look; the first problem, or "".
std::string check_display(const RawOptions& raw, Options& o) {
  // The word "list" does not reach this point: parse_options answers it first.
  o.profile = pc::find_profile(raw.machine);
  if (!o.profile)
    return "--machine " + raw.machine + ": no such profile (--machine list shows them)";
  if (o.turbo && o.realtime) return "--turbo and --realtime exclude each other";
  // "auto" assigns nothing and leaves the display at its default, for the caller to settle once it
  // knows whether a window opens.
  if (raw.display == "window") o.display = Display::WINDOW;
  else if (raw.display == "terminal") o.display = Display::TERMINAL;
  else if (raw.display == "none") o.display = Display::NONE;
  else if (raw.display != "auto")
    return "--display " + raw.display + ": expected auto, window, terminal or none";
  const auto scale_mode = parse_scale_mode(raw.scale);
  if (!scale_mode) return "--scale " + raw.scale + ": expected sharp, integer or smooth";
  o.look.scale = *scale_mode;
  if (!raw.window_size.empty()) {
    const auto size = parse_window_size(raw.window_size);
    if (!size) return window_size_problem(raw.window_size);
    o.window_width = size->width;
    o.window_height = size->height;
  }
  return "";
}

// What the run does and when: outputs, screenshots, keys, start, speed,
// length and the terminal's limits; the first problem, or "".
std::string check_run(const RawOptions& raw, Options& o) {
  // Paths are stored here and looked at in check_outputs, after the values that need no file
  // system.
  o.record = raw.record;
  if (o.record_crt && o.record.empty()) return "--record-crt: needs --record FILE";
  o.frames_dir = raw.frames;
  // Kept for later, since main words a volume problem differently when the directory was found
  // rather than named.
  o.dir_named = raw.dir_option->count() != 0;
  o.dir = o.dir_named ? std::filesystem::path(raw.dir) : find_c_drive(data_search_here());
  for (const std::string& s : raw.shots) {
    // The first colon ends the time, so the file name may hold more: "12.5:a:b.png" saves to
    // "a:b.png".
    const size_t colon = s.find(':');
    // Without a colon there is no time, and the test below stops at !at before colon + 1 could
    // wrap around. "12.5:" has a time but no name and is refused by the size test.
    const auto at = colon == std::string::npos ? std::nullopt : parse_seconds(s.substr(0, colon));
    if (!at || colon + 1 >= s.size())
      return "--screenshot " + s + ": expected SECONDS:FILE.png, as in 12.5:shot.png";
    o.screenshots.push_back({*at, s.substr(colon + 1)});
  }
  // Several --keys add up in the order given. Program keys and viewer actions are kept apart
  // because their times run on different clocks.
  for (const std::string& k : raw.key_scripts) {
    const auto script = parse_key_script(k);
    if (!script) return key_script_problem(k);
    o.keys.insert(o.keys.end(), script->keys.begin(), script->keys.end());
    o.actions.insert(o.actions.end(), script->actions.begin(), script->actions.end());
  }
  if (!raw.start_at.empty()) {
    const auto start = parse_start_at(raw.start_at);
    if (!start) return start_at_problem(raw.start_at);
    // One of the two is set: a scene leaves the time empty, a time leaves the scene at 0.
    o.start_at = start->scene;
    o.start_at_ns = start->ns;
  }
  if (!raw.speed.empty()) {
    const auto x = parse_speed(raw.speed);
    if (!x) return speed_problem(raw.speed);
    o.speed = *x;
  }
  if (!raw.duration.empty()) {
    // Zero parses but would be a run of no length, so it is refused along with texts that are no
    // number.
    o.duration_ns = parse_seconds(raw.duration);
    if (!o.duration_ns || *o.duration_ns == 0) return duration_problem(raw.duration);
  }
  if (!raw.terminal_colours.empty() &&
      !(o.terminal_colours = parse_colour_depth(raw.terminal_colours)))
    return "--terminal-colours " + raw.terminal_colours + ": expected 24bit, 256 or 16";
  // The assignment is tested for holding a value, not for the value itself, so a rate of 0 passes
  // and means no cap.
  if (!raw.terminal_rate.empty() && !(o.terminal_rate = parse_byte_rate(raw.terminal_rate)))
    return "--terminal-rate " + raw.terminal_rate +
           ": expected bytes a second, as in 500000, 500k or 2M (0: no cap)";
  // Last, because it may make the --frames directory: a mistake in an option checked above leaves
  // nothing behind.
  return check_outputs(o);
}

}  // namespace

// The caller tells the outcomes apart by options and error: options set means run, an error means
// refuse, and neither means that the text in out was all there was to do. The app must outlive the
// checks, since raw.dir_option points into it.
ParsedOptions parse_options(int argc, const char* const* argv) {
  CLI::App app{"Plays the presentation on an emulated PC.", "kvdemo"};
  Options o;
  RawOptions raw;
  define_options(app, o, raw);
  if (std::optional<ParsedOptions> ended = parse_command_line(app, argc, argv))
    return std::move(*ended);
  ParsedOptions result;
  // Answered before the values are checked, so the list comes even beside a bad --speed; errors in
  // the command line itself have been reported by then.
  if (raw.machine == "list") {
    result.out = profile_list();
    return result;
  }
  std::string problem = check_display(raw, o);
  // Skipped after a display problem, so one message is given and no directory is made.
  if (problem.empty()) problem = check_run(raw, o);
  if (!problem.empty()) {
    result.exit_status = 2;
    result.error = std::move(problem);
    return result;
  }
  result.options = std::move(o);
  return result;
}

}  // namespace host
