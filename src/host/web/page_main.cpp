// kvdemo in a web page: the presentation on the emulated PC, its frames on
// the page's canvas (web/page.js draws them), the page's keys on the
// emulated keyboard.
//
// The page hands over the options of its address as a command line:
// --start-at SCENE, --machine NAME, --duration SECONDS, --keys T:KEY,...,
// --turbo, --timeline, --whole-frames, and for the browser test --pause-at T,...: at the
// first frame at or after each time the run waits, that frame on the
// canvas, until the page is told to go on.
//
// The program runs in one blocking call; at each retrace the page's output
// gives the browser its turn: until the wall clock has caught up with the
// emulated one while output shows in real time, every few milliseconds
// otherwise. In turbo only the frames of those turns are composed and drawn.
// A turn suspends the program on a promise where the engine can (the page
// instantiates page_turn and page_sleep as suspending imports), else it
// unwinds and resumes through ASYNCIFY (kvdemo-fallback.wasm).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "host/frame_copy.h"
#include "host/frame_image.h"
#include "host/front_end.h"
#include "host/key_names.h"
#include "host/option_values.h"
#include "pc/machine.h"
#include "pc/profile.h"
#include "scenes/scene_table.h"

namespace {

// The page's side (web/page.js).
EM_JS(void, page_draw, (const uint8_t* rgba, int width, int height, double time_ns), {
  Module.page.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, time_ns);
});
EM_JS(int, page_next_key, (char* name, int size), {
  const key = Module.page.nextKey();
  if (!key) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
EM_JS(void, page_key_passed, (double at_ns), { Module.page.keyPassed(at_ns); });
EM_JS(void, page_pause, (double at_ns), { Module.page.pause(at_ns); });
EM_JS(int, page_paused, (), { return Module.page.paused() ? 1 : 0; });
// The browser's turn without a timer's delay, and a sleep (page_library.js).
extern "C" void page_turn();
extern "C" void page_sleep(unsigned ms);

// At most this long without giving the browser its turn: in real time, when
// the run is behind the wall clock; in turbo, where each turn costs a few
// milliseconds of the browser's timers, some 25 pictures a second.
constexpr double TURN_MS = 8;
constexpr double TURBO_TURN_MS = 40;
constexpr double FAR_BEHIND_MS = 250;   // then pacing counts afresh, as the native window does
constexpr unsigned PAUSE_POLL_MS = 10;
// A pause's frame is asked for this far ahead: a frame is asked for a
// retrace ahead and learns the time a retrace late.
const uint64_t PAUSE_AHEAD_NS = 3 * pc::vga_time_of_dot(pc::VGA_DOTS_PER_LINE * pc::VGA_LINES_PER_FRAME);

struct PageOptions {
  host::FrontEndSettings front;
  const pc::Profile* profile = &pc::default_profile();
  bool turbo = false;
  std::vector<host::ScriptedKey> keys;
  std::vector<uint64_t> pauses;
};

// The page's options, or nothing with the reason on standard error, in the
// words of the native refusals.
std::optional<PageOptions> parse(int argc, char** argv) {
  PageOptions o;
  auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "kvdemo: %s\n", message.c_str());
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const bool has_value = i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--";
    const std::string value = has_value ? argv[++i] : "";
    if (name == "--turbo") o.turbo = true;
    else if (name == "--timeline") o.front.timeline = true;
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
      if (!o.front.duration_ns || *o.front.duration_ns == 0) return refuse(host::duration_problem(value));
    } else if (name == "--keys") {
      const auto script = host::parse_key_script(value);
      if (!script) return refuse(host::key_script_problem(value));
      o.keys.insert(o.keys.end(), script->keys.begin(), script->keys.end());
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

// The canvas: the last frame kept, drawn whenever the browser gets its turn.
class PageOutput : public host::Output {
 public:
  PageOutput(bool realtime, std::vector<uint64_t> pauses) : realtime_(realtime), pauses_(std::move(pauses)) {}

  // In real time every frame; in turbo the frame of the next turn and the
  // frames of the pauses.
  bool wants_next_frame() const override {
    if (realtime_) return true;
    if (!pauses_.empty() && pauses_.back() <= last_retrace_ns_ + PAUSE_AHEAD_NS) return true;
    return emscripten_get_now() - last_turn_ms_ >= TURBO_TURN_MS;
  }

  void show(const pc::Frame& frame) override {
    kept_.assign(frame);
    fresh_ = true;
    if (!pauses_.empty() && pauses_.back() <= frame.time_ns) {
      while (!pauses_.empty() && pauses_.back() <= frame.time_ns) pauses_.pop_back();
      draw();
      page_pause(double(frame.time_ns));
      while (page_paused()) page_sleep(PAUSE_POLL_MS);
      anchored_ = false;
    }
  }

  void pump_input(host::ViewerInput& input, uint64_t now_ns) override {
    char name[16];
    while (page_next_key(name, sizeof name)) {
      const std::string_view n = name;
      const auto key = n.size() == 1 ? host::key_for_char(n[0]) : host::key_by_name(n);
      if (!key) continue;
      input.program_key(*key);
      page_key_passed(double(now_ns));
    }
    last_retrace_ns_ = now_ns;
    pace(now_ns);
  }

  // After the program: its last frame stays on the canvas.
  void hold(const pc::Frame& frame) {
    show(frame);
    draw();
  }

 private:
  void draw() {
    if (!fresh_) return;
    host::frame_to_rgba(kept_.view(), canvas_);
    page_draw(canvas_.rgba.data(), canvas_.width, canvas_.height, double(kept_.view().time_ns));
    fresh_ = false;
  }

  void yield(unsigned ms) {
    draw();
    if (ms > 0) page_sleep(ms);
    else page_turn();
    last_turn_ms_ = emscripten_get_now();
  }

  void pace(uint64_t now_ns) {
    const double wall_ms = emscripten_get_now();
    // Before output starts (the part before --start-at) and in turbo: as
    // fast as it goes, each turn with the frame asked for it once there are frames.
    if (!realtime_ || kept_.empty()) {
      if (wall_ms - last_turn_ms_ >= TURBO_TURN_MS && (fresh_ || kept_.empty())) yield(0);
      return;
    }
    if (!anchored_ || now_ns < anchor_emulated_ns_) {
      anchored_ = true;
      anchor_emulated_ns_ = now_ns;
      anchor_wall_ms_ = wall_ms;
    }
    const double ahead_ms = anchor_wall_ms_ + double(now_ns - anchor_emulated_ns_) / 1e6 - wall_ms;
    if (ahead_ms < -FAR_BEHIND_MS) anchored_ = false;
    if (ahead_ms >= 1) yield(unsigned(ahead_ms));
    else if (wall_ms - last_turn_ms_ >= TURN_MS) yield(0);
    else draw();
  }

  bool realtime_;
  std::vector<uint64_t> pauses_;  // latest first
  uint64_t last_retrace_ns_ = 0;
  host::FrameCopy kept_;  // the last frame
  bool fresh_ = false;
  host::RgbaImage canvas_;
  bool anchored_ = false;
  uint64_t anchor_emulated_ns_ = 0;
  double anchor_wall_ms_ = 0;
  double last_turn_ms_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<PageOptions> o = parse(argc, argv);
  if (!o) return 2;
  host::FrontEnd front(o->front);
  auto page = std::make_unique<PageOutput>(!o->turbo, std::move(o->pauses));
  PageOutput* shown = page.get();
  front.add_output(std::move(page));

  pc::Machine machine({.profile = o->profile, .c_drive = "/c", .host = &front});
  drivers::install_vga_driver(machine);
  for (const host::ScriptedKey& k : o->keys) machine.keyboard.press(k.key, k.at_ns);
  front.attach(machine);
  machine.mark("start");
  demo::run_demo(scenes::scene_table());
  if (front.showing()) shown->hold(machine.vga.build_frame());
  const int status = front.finish();
  std::fflush(stdout);  // main's return ends no runtime where it runs as a promise
  return status;
}
