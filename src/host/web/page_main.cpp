// kvdemo in a web page: the presentation on the emulated PC with the
// player over it, its frames on the page's canvas (web/page.js draws them),
// the page's keys on the emulated keyboard, its controls and player keys to
// the player.
//
// The page hands over the options of its address as a command line:
// --start-at SCENE or TIME, --speed X, --paused, --machine NAME, --duration
// SECONDS, --keys T:KEY,..., --turbo, --timeline, --whole-frames, and for
// the browser tests --pause-at T,...: at the first frame at or after each
// time the run waits, that frame on the canvas, until the page is told to
// go on.
//
// The program runs in one blocking call; the page's output is also the
// player's clock, and gives the browser its turn in the clock's sleeps (the
// player pacing real time, or paused) and at a retrace when none came for a
// few milliseconds. In turbo only the frames of those turns are composed and
// drawn. A turn suspends the program on a promise where the engine can (the
// page instantiates page_turn and page_sleep as suspending imports), else it
// unwinds and resumes through ASYNCIFY (kvdemo-fallback.wasm).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/frame_copy.h"
#include "host/frame_image.h"
#include "host/front_end.h"
#include "host/key_names.h"
#include "host/option_values.h"
#include "host/player_keys.h"
#include "host/viewer_clock.h"
#include "pc/machine.h"
#include "pc/profile.h"

namespace {

// The page's side (web/page.js).
EM_JS(void, page_draw, (const uint8_t* rgba, int width, int height, double time_ns), {
  Module.page.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, time_ns);
});
// The next key's name (1), else the next action of the controls (2), else 0:
// one call a retrace when there is none.
EM_JS(int, page_next_input, (char* text, int size), {
  const key = Module.page.nextKey();
  const next = key || Module.page.nextAction();
  if (!next) return 0;
  stringToUTF8(next, text, size);
  return key ? 1 : 2;
});
EM_JS(void, page_key_passed, (double at_ns), { Module.page.keyPassed(at_ns); });
EM_JS(void, page_status,
      (double position_ns, int scene, const char* scene_name, double speed, int paused, int seeking,
       int overlay, int help),
      {
        Module.page.status({
          positionNs : position_ns,
          scene : scene,
          sceneName : UTF8ToString(scene_name),
          speed : speed,
          paused : !!paused,
          seeking : !!seeking,
          overlay : !!overlay,
          help : !!help
        });
      });
EM_JS(void, page_key_help, (const char* keys, const char* what),
      { Module.page.keyHelp(UTF8ToString(keys), UTF8ToString(what)); });
EM_JS(void, page_screenshot, (const char* name), { Module.page.screenshot(UTF8ToString(name)); });
EM_JS(void, page_pause, (double at_ns), { Module.page.pause(at_ns); });
EM_JS(int, page_paused, (), { return Module.page.paused() ? 1 : 0; });
// The browser's turn without a timer's delay, and a sleep (page_library.js).
extern "C" void page_turn();
extern "C" void page_sleep(unsigned ms);

// At most this long without giving the browser its turn: in real time, when
// the run is behind the wall clock; in turbo, where each turn costs a few
// milliseconds of the browser's timers, some 25 pictures a second. A turn
// of kvdemo-fallback.wasm also unwinds the program's whole stack and winds
// it up again (ASYNCIFY): there turbo takes 10 a second.
constexpr double TURN_MS = 8;
#ifdef KV_PAGE_UNWINDS
constexpr double TURBO_TURN_MS = 100;
#else
constexpr double TURBO_TURN_MS = 40;
#endif
constexpr unsigned PAUSE_POLL_MS = 10;
// A pause's frame is asked for this far ahead: a frame is asked for a
// retrace ahead and learns the time a retrace late.
const uint64_t PAUSE_AHEAD_NS =
    3 * pc::vga_time_of_dot(pc::VGA_DOTS_PER_LINE * pc::VGA_LINES_PER_FRAME);

struct PageOptions {
  host::FrontEndSettings front;
  const pc::Profile* profile = &pc::default_profile();
  std::vector<uint64_t> pauses;
};

// The player's keys by the names page.js gives them (the DOM's, with
// Shift+ before the shifted arrows).
std::optional<host::PlayerKey> player_key(std::string_view name) {
  using K = host::PlayerKey;
  static constexpr std::pair<std::string_view, K> KEYS[] = {
      {"Pause", K::PAUSE},
      {"F5", K::F5},
      {".", K::PERIOD},
      {"Shift+ArrowLeft", K::SHIFT_LEFT},
      {"Shift+ArrowRight", K::SHIFT_RIGHT},
      {"PageUp", K::PAGE_UP},
      {"PageDown", K::PAGE_DOWN},
      {"Home", K::HOME},
      {"[", K::LEFT_BRACKET},
      {"]", K::RIGHT_BRACKET},
      {"Backspace", K::BACKSPACE},
      {"F12", K::F12},
      {"Tab", K::TAB},
      {"F1", K::F1},
  };
  for (const auto& [n, key] : KEYS)
    if (n == name) return key;
  return std::nullopt;
}

// The page's options, or nothing with the reason on standard error, in the
// words of the native refusals.
std::optional<PageOptions> parse(int argc, char** argv) {
  PageOptions o;
  o.front.realtime = true;
  auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "kvdemo: %s\n", message.c_str());
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const bool has_value = i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--";
    const std::string value = has_value ? argv[++i] : "";
    if (name == "--turbo") o.front.realtime = false;
    else if (name == "--paused") o.front.paused = true;
    else if (name == "--speed") {
      const auto speed = host::parse_speed(value);
      if (!speed) return refuse(host::speed_problem(value));
      o.front.speed = *speed;
    } else if (name == "--timeline") o.front.timeline = true;
    else if (name == "--whole-frames") o.front.whole_frames = true;
    else if (name == "--start-at") {
      const auto start = host::parse_start_at(value);
      if (!start) return refuse(host::start_at_problem(value));
      o.front.start_at = start->scene;
      o.front.start_at_ns = start->ns;
    } else if (name == "--machine") {
      o.profile = pc::find_profile(value);
      if (!o.profile) return refuse("--machine " + value + ": no such profile");
    } else if (name == "--duration") {
      o.front.duration_ns = host::parse_seconds(value);
      if (!o.front.duration_ns || *o.front.duration_ns == 0)
        return refuse(host::duration_problem(value));
    } else if (name == "--keys") {
      const auto script = host::parse_key_script(value);
      if (!script) return refuse(host::key_script_problem(value));
      o.front.keys.insert(o.front.keys.end(), script->keys.begin(), script->keys.end());
      o.front.actions.insert(o.front.actions.end(), script->actions.begin(), script->actions.end());
    } else if (name == "--pause-at") {
      for (size_t start = 0; start <= value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const auto at = host::parse_seconds(std::string_view(value).substr(start, comma - start));
        if (!at) return refuse("--pause-at " + value + ": expected SECONDS,...");
        o.pauses.push_back(*at);
        start = comma + 1;
      }
      std::sort(o.pauses.begin(), o.pauses.end(), std::greater<>());
    } else {
      return refuse(std::string(name) + ": not an option of the page");
    }
  }
  return o;
}

// The canvas: the last frame kept, drawn whenever the browser gets its
// turn; and the player's clock, whose sleeps are the browser's turns.
class PageOutput : public host::Output, public host::ViewerClock {
 public:
  PageOutput(bool realtime, std::vector<uint64_t> pauses)
      : realtime_(realtime), pauses_(std::move(pauses)) {}

  // In real time every frame; in turbo the frame of the next turn and the
  // frames of the pauses.
  bool wants_next_frame() const override {
    if (realtime_) return true;
    if (!pauses_.empty() && pauses_.back() <= last_retrace_ns_ + PAUSE_AHEAD_NS) return true;
    // A turn found due at a retrace waits for the next one, whose frame it shows.
    return turn_due_;
  }

  void show(const pc::Frame& frame) override {
    kept_.assign(frame);
    fresh_ = true;
    if (!pauses_.empty() && pauses_.back() <= frame.time_ns) {
      while (!pauses_.empty() && pauses_.back() <= frame.time_ns) pauses_.pop_back();
      draw();
      page_pause(double(frame.time_ns));
      while (page_paused()) give_turn(PAUSE_POLL_MS);
    }
  }

  bool has_viewer() const override { return true; }
  void player_status(const host::PlayerStatus& status) override { status_ = status; }

  void pump_input(host::ViewerInput& input, uint64_t now_ns) override {
    last_retrace_ns_ = now_ns;
    read_browser_clock();
    // Keys and actions come only while the browser has its turn.
    if (std::exchange(browser_had_turn_, false)) take_input(input, now_ns);
    // Turns between the player's sleeps: in real time when the run is
    // behind, in turbo and while seeking as often as pictures are wanted.
    const double every = realtime_ && !status_.seeking ? TURN_MS : TURBO_TURN_MS;
    if (browser_ms_ - last_turn_ms_ < every) return;
    if (realtime_ || std::exchange(turn_due_, true)) turn(0);
  }

  int64_t now_ns() override { return int64_t(emscripten_get_now() * 1e6); }
  void sleep_until(int64_t ns) override {
    const int64_t ahead_ns = ns - now_ns();
    turn(ahead_ns >= 1'000'000 ? unsigned(ahead_ns / 1'000'000) : 0);
  }

  // The screenshot action: the page saves its canvas, with the frame shown on it.
  void save(const std::string& name) {
    draw();
    page_screenshot(name.c_str());
  }

  // After the program: its last frame stays on the canvas.
  void hold(const pc::Frame& frame) {
    show(frame);
    draw();
  }

 private:
  void take_input(host::ViewerInput& input, uint64_t now_ns) {
    char name[32];
    // All keys come before the actions, as the page took them.
    while (const int kind = page_next_input(name, sizeof name)) {
      const std::string_view n = name;
      if (kind == 2) {
        if (const auto action = host::parse_player_action(n)) input.act(*action);
      } else if (const auto key = player_key(n)) {
        input.act(host::player_action_of(*key));
      } else if (const auto key = n.size() == 1 ? host::key_for_char(n[0]) : host::key_by_name(n)) {
        input.program_key(*key);
        page_key_passed(double(now_ns));
      }
    }
  }

  // The browser's clock at a retrace, read about once a millisecond: a
  // retrace in turbo takes some tens of microseconds of the host's, and each
  // call to the browser costs (ASYNCIFY wraps every one in the fallback).
  void read_browser_clock() {
    ++retraces_since_read_;
    if (retraces_since_read_ <= retraces_unread_) return;
    const double now = emscripten_get_now();
    const double per_retrace = (now - browser_ms_) / retraces_since_read_;
    retraces_unread_ = per_retrace > 0 ? unsigned(std::min(1.0 / per_retrace, 64.0)) : 0;
    retraces_since_read_ = 0;
    browser_ms_ = now;
  }

  void draw() {
    if (!fresh_) return;
    host::frame_to_rgba(kept_.view(), canvas_);
    page_draw(canvas_.rgba.data(), canvas_.width, canvas_.height, double(kept_.view().time_ns));
    fresh_ = false;
  }

  void turn(unsigned ms) {
    draw();
    const std::string scene_name(status_.scene_name);
    page_status(double(status_.position_ns), status_.scene, scene_name.c_str(), status_.speed,
                status_.paused, status_.seeking, status_.overlay, status_.help);
    give_turn(ms);
    turn_due_ = false;
    last_turn_ms_ = browser_ms_ = emscripten_get_now();
    retraces_since_read_ = retraces_unread_ = 0;
  }

  void give_turn(unsigned ms) {
    if (ms > 0) page_sleep(ms);
    else page_turn();
    browser_had_turn_ = true;
  }

  bool realtime_;
  std::vector<uint64_t> pauses_;  // latest first
  uint64_t last_retrace_ns_ = 0;
  host::FrameCopy kept_;  // the last frame
  bool fresh_ = false;
  host::RgbaImage canvas_;
  host::PlayerStatus status_;
  double last_turn_ms_ = 0;
  double browser_ms_ = 0;  // the browser's clock as a retrace last read it
  unsigned retraces_since_read_ = 0, retraces_unread_ = 0;
  bool browser_had_turn_ = true;  // keys and actions may wait to be taken
  bool turn_due_ = false;         // in turbo: at the next retrace, with its frame
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<PageOptions> o = parse(argc, argv);
  if (!o) return 2;
  for (const host::PlayerKeyHelp& h : host::player_key_help()) page_key_help(h.keys, h.what);
  auto page = std::make_unique<PageOutput>(o->front.realtime, std::move(o->pauses));
  PageOutput* shown = page.get();
  o->front.clock = shown;
  host::FrontEnd front(o->front);
  front.add_output(std::move(page));
  front.on_screenshot([shown](const pc::Frame&, const std::string& name) { shown->save(name); });
  front.run({.profile = o->profile, .c_drive = "/c"});
  if (front.showing()) shown->hold(front.machine().vga.build_frame());
  const int status = front.finish();
  std::fflush(stdout);  // main's return ends no runtime where it runs as a promise
  return status;
}
