// kvdemo: plays the presentation on the emulated PC, in a window, in the
// terminal, or into video and picture files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "host/data_lookup.h"
#include "host/front_end.h"
#include "host/interrupts.h"
#include "host/options.h"
#include "host/png_file.h"
#include "host/presentation_map.h"
#include "host/progress_line.h"
#include "host/screenshots.h"
#include "host/terminal_view.h"
#include "host/video_recorder.h"
#include "host/window.h"
#include "pc/machine.h"
#include "pc/standard_output.h"
#include "scenes/scene_table.h"

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "kvdemo: %s\n", message.c_str());
  return 2;
}

// " on X display :0": the displays the environment names, for a window that did not open.
std::string named_displays() {
  std::string out;
  for (const auto& [variable, kind] :
       {std::pair{"WAYLAND_DISPLAY", "Wayland display "}, std::pair{"DISPLAY", "X display "}}) {
    const char* name = std::getenv(variable);
    if (!name || !*name) continue;
    out += out.empty() ? " on " : " or ";
    out += std::string(kind) + name;
  }
  return out;
}

// Where the picture goes: a window when one is wanted and opens, else the
// terminal; `refusal` says why neither can be had.
struct Shown {
  host::Display display;
  std::unique_ptr<host::Window> window;
  std::string refusal;
};

Shown choose_display(const host::Options& o) {
  // Recording replaces the display unless one is named.
  Shown shown{o.display, nullptr, {}};
  if (shown.display == host::Display::AUTO && o.records()) shown.display = host::Display::NONE;
  std::string why;
  if (shown.display == host::Display::AUTO || shown.display == host::Display::WINDOW) {
    shown.window = host::Window::open({.fullscreen = o.fullscreen,
                                       .width = o.window_width,
                                       .height = o.window_height,
                                       .look = o.look},
                                      why);
    if (shown.window) shown.display = host::Display::WINDOW;
    else if (shown.display == host::Display::WINDOW)
      return {shown.display, nullptr, "cannot open a window" + named_displays() + ": " + why};
  }
  const bool on_terminal = ::isatty(STDOUT_FILENO);
  constexpr const char* INSTEAD = "use --record FILE, --frames DIR or --display none";
  const std::string colourless =
      "the terminal (TERM=" + host::terminal_name() + ") shows no colour: ";
  if (shown.display == host::Display::AUTO) {
    // A display the environment names but that does not open is said so, not taken for none.
    const std::string no_window =
        named_displays().empty() ? "no display to open a window on"
                                 : "cannot open a window" + named_displays() + " (" + why + ")";
    if (!on_terminal)
      shown.refusal = no_window + ", and standard output is not a terminal: " + INSTEAD;
    else if (!host::terminal_has_colour())
      shown.refusal = no_window + ", and " + colourless + INSTEAD;
    shown.display = host::Display::TERMINAL;
    return shown;
  }
  if (shown.display == host::Display::TERMINAL && !on_terminal)
    shown.refusal = "--display terminal needs standard output to be a terminal";
  else if (shown.display == host::Display::TERMINAL && !host::terminal_has_colour())
    shown.refusal = "--display terminal: " + colourless + INSTEAD;
  return shown;
}

// Watching goes at the pace of the real machine; recording as fast as it
// can. Without a display the viewer's clock is simulated: a scripted pause
// or speed acts as it would in a window, without waiting.
host::FrontEndSettings front_end_settings(const host::Options& o, host::Display display,
                                          host::SimulatedClock& simulated_clock) {
  const bool headless = display == host::Display::NONE && !o.realtime;
  return {.start_at = o.start_at,
          .duration_ns = o.duration_ns,
          .realtime = o.realtime || headless || (!o.turbo && !o.records()),
          .defer_stdout = display == host::Display::TERMINAL,
          .timeline = o.timeline,
          .whole_frames = o.whole_frames,
          .start_at_ns = o.start_at_ns,
          .speed = o.speed,
          .paused = o.paused,
          .keys = o.keys,
          .actions = o.actions,
          .clock = headless ? &simulated_clock : nullptr};
}

// The outputs in the order they report: the terminal first (it is restored
// before any other output reports), the window, the progress line, the files.
void add_outputs(host::FrontEnd& front, const host::Options& o, Shown& shown,
                 std::unique_ptr<host::VideoRecorder> recorder,
                 host::TerminalView*& shown_terminal) {
  if (shown.display == host::Display::TERMINAL) {
    auto terminal = std::make_unique<host::TerminalView>(host::TerminalSettings{
        .depth = o.terminal_colours.value_or(host::terminal_colour_depth()),
        .bytes_per_second = o.terminal_rate.value_or(host::default_terminal_rate())});
    shown_terminal = terminal.get();
    front.add_output(std::move(terminal));
  }
  if (shown.window) front.add_output(std::move(shown.window));
  // A recording runs for a while with nothing to watch: its progress, when
  // standard error is a terminal; before the recordings, so that its last
  // line has ended when they report.
  if ((!o.record.empty() || !o.frames_dir.empty()) && shown.display == host::Display::NONE &&
      ::isatty(STDERR_FILENO)) {
    front.add_output(std::make_unique<host::ProgressLine>(stderr, o.duration_ns));
  }
  if (recorder) front.add_output(std::move(recorder));
  if (!o.frames_dir.empty())
    front.add_output(std::make_unique<host::FrameFiles>(o.frames_dir, o.replace));
  if (!o.screenshots.empty()) front.add_output(std::make_unique<host::Screenshots>(o.screenshots));
}

int run(int argc, char** argv) {
  host::ParsedOptions parsed = host::parse_options(argc, argv);
  std::fputs(parsed.out.c_str(), stdout);
  if (!parsed.options)
    return parsed.error.empty() ? pc::finish_standard_output("kvdemo", parsed.exit_status)
                                : refuse(parsed.error);
  const host::Options& o = *parsed.options;
  // Before the window: SDL keeps its own handlers off signals already caught.
  host::catch_interrupts();

  Shown shown = choose_display(o);
  if (!shown.refusal.empty()) return refuse(shown.refusal);
  std::string why;
  std::unique_ptr<host::VideoRecorder> recorder;
  if (!o.record.empty() && !(recorder = host::VideoRecorder::open(o.record, why)))
    return refuse(why);
  if (recorder && o.record_crt) recorder->set_crt_look(true);

  host::SimulatedClock simulated_clock;
  host::FrontEnd front(front_end_settings(o, shown.display, simulated_clock));
  front.on_screenshot([](const pc::Frame& frame, const std::string& name) {
    std::string error;
    if (!host::write_png(host::free_screenshot_name(name), frame, error))
      std::fprintf(stderr, "kvdemo: %s\n", error.c_str());
  });
  host::Window* shown_window = shown.window.get();
  host::TerminalView* shown_terminal = nullptr;
  add_outputs(front, o, shown, std::move(recorder), shown_terminal);

  // The player's length and scene marks, beside the run.
  if (shown.display != host::Display::NONE)
    front.use_map(std::async(std::launch::async, host::map_presentation,
                             host::PowerOn{.profile = o.profile, .c_drive = o.dir}, o.keys)
                      .share());
  // The program's own result (1 once its volume is unmounted) says nothing
  // of the outputs; but 0, a program that could not start, played nothing.
  const bool started = front.run({.profile = o.profile, .c_drive = o.dir}) != 0;
  if (shown_window && !shown_window->closed() && front.showing())
    shown_window->hold(front.machine().vga.build_frame());
  if (shown_terminal && front.showing()) shown_terminal->hold(front.machine().vga.build_frame());
  int status = front.finish();
  if (!started) {
    // The program's own line is on standard output; this says why.
    if (const std::string problem = host::volume_problem(o.dir, !o.dir_named); !problem.empty())
      std::fprintf(stderr, "kvdemo: %s\n", problem.c_str());
    if (status == 0) status = 1;
  }
  return pc::finish_standard_output("kvdemo", status);
}

}  // namespace

int main(int argc, char** argv) {
  // No exception ends kvdemo unsaid; the terminal and the outputs are put
  // right on the way out.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("kvdemo: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvdemo: %s\n", e.what());
  }
  return 1;
}
