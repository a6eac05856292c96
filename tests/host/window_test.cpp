// The window on a real X server (Xvfb, started here): what it shows, its
// shape, keys, full screen and closing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "host/crt_scaler.h"
#include "host/window.h"
#include "host_test_support.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

// The picture the window must show for a frame at a window size: what the
// PC produced, scaled into the 4:3 frame, black around it.
RgbImage expected_window(const hosttest::KeptFrame& f, int w, int h, Look look = {}) {
  CrtScaler scaler;
  scaler.configure(f.width, f.height, w, h, look);
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = uint32_t(f.palette[i].r) << 16 | f.palette[i].g << 8 | f.palette[i].b;
  std::vector<uint32_t> pixels(size_t(w) * h, 0);
  scaler.scale(f.pixels.data(), palette, pixels.data(), size_t(w));
  RgbImage out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (size_t i = 0; i < pixels.size(); ++i) {
    out.rgb[3 * i] = uint8_t(pixels[i] >> 16);
    out.rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
    out.rgb[3 * i + 2] = uint8_t(pixels[i]);
  }
  return out;
}

Rect lit_area(const RgbImage& image) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (hosttest::pixel(image, x, y) != pc::Rgb{}) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// How long to wait for what the X server shows, on a loaded machine.
constexpr double X_WAIT_S = 30;

class WindowTest : public ::testing::Test {
 protected:
  void start(bool window_manager, int w = 1024, int h = 768) {
    if (!x_.start(window_manager, w, h)) GTEST_SKIP() << x_.why();
    window_manager_ = window_manager;
    env_ = {"DISPLAY=" + x_.display(),
            "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_RENDER_DRIVER="};
  }
  // For windows this process opens itself: the test's X server, SDL's own
  // choice of video driver.
  void use_display_here() {
    ::setenv("DISPLAY", x_.display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
  }
  // Bounded: xdotool waits with --sync for what may never come.
  std::string xdotool(const std::string& args) {
    return hosttest::shell("DISPLAY=" + x_.display() + " timeout 10 xdotool " + args +
                           " 2>/dev/null");
  }
  // Gives kvdemo's window the keyboard: through the window manager when
  // there is one.
  void focus_window() {
    const std::string id = hosttest::find_window(x_.display());
    if (!id.empty())
      xdotool((window_manager_ ? "windowactivate --sync " : "windowfocus --sync ") + id);
  }
  // A key (Alt+F4 closes the window through the window manager) until the
  // run ends: a loaded machine may lose the first one before the window has
  // the focus. A run that does not end is killed, and fails the test.
  void press_until_it_ends(hosttest::Child& child, const std::string& key) {
    const bool ended = hosttest::wait_until(
        [&] {
          focus_window();
          xdotool("key " + key);
          return hosttest::wait_until([&] { return hosttest::has_exited(child); }, 2);
        },
        X_WAIT_S);
    if (!ended) ::kill(child.pid, SIGKILL);
    EXPECT_TRUE(ended) << key << " did not end the run";
  }
  bool shows(const RgbImage& want) {
    const RgbImage got = hosttest::grab_window(x_.display());
    last_difference_ = difference(got, want);
    return last_difference_.empty();
  }
  // What differs, for the failure message.
  static std::string difference(const RgbImage& got, const RgbImage& want) {
    if (got.width != want.width || got.height != want.height)
      return "window " + std::to_string(got.width) + "x" + std::to_string(got.height) +
             ", expected " + std::to_string(want.width) + "x" + std::to_string(want.height);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x) {
        const pc::Rgb a = hosttest::pixel(got, x, y), b = hosttest::pixel(want, x, y);
        if (a == b) continue;
        if (!wrong++)
          first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                  std::to_string(a.r) + "/" + std::to_string(a.g) + "/" + std::to_string(a.b) +
                  " instead of " + std::to_string(b.r) + "/" + std::to_string(b.g) + "/" +
                  std::to_string(b.b);
      }
    return wrong ? std::to_string(wrong) + " pixels differ," + first : "";
  }
  std::string last_difference_;

  hosttest::XServer x_;
  bool window_manager_ = false;
  std::vector<std::string> env_;
};

// A mode 13h picture the test draws: four colour bands, no black, so the
// lit area of the window is the picture's. On the CPU path (what Xvfb's
// software OpenGL gets) the window holds exactly the scaler's picture; on
// the GPU path (chosen here with SDL_RENDER_DRIVER) the picture lands in the
// same place with the same colours.
TEST_F(WindowTest, ShowsTheFrameInTheCrtShapeAtAnySize) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  use_display_here();
  kvtest::TempDir dir;
  pc::MachineConfig config;
  config.c_drive = dir.path();
  pc::Machine m(config);
  pc::Regs regs;
  regs.ax = 0x0013;
  m.cpu.interrupt(0x10, regs);
  const uint8_t dac[4][3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 20}};
  m.io.out8(0x3C8, 1);
  for (auto& c : dac)
    for (uint8_t v : c) m.io.out8(0x3C9, v);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x)
      m.video.write8(pc::VGA_GRAPHICS_BASE + y * 320 + x, uint8_t(1 + x / 80));
  hosttest::KeptFrame frame;
  {
    const pc::Frame& f = m.vga.build_frame();
    frame = {f.number,  f.time_ns, f.width, f.height, {f.pixels.begin(), f.pixels.end()},
             f.palette, {},        {}};
  }

  for (const bool gpu : {false, true}) {
    if (gpu) ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
    else ::unsetenv("SDL_RENDER_DRIVER");
    std::string why;
    auto window = Window::open({}, why);
    ASSERT_TRUE(window) << why;
    EXPECT_EQ(window->on_gpu(), gpu);
    struct Size {
      int w, h;
    } sizes[] = {{640, 480}, {800, 480}, {700, 700}, {1000, 600}};
    for (const Size& s : sizes) {
      const std::string size =
          std::to_string(s.w) + "x" + std::to_string(s.h) + (gpu ? " on the GPU" : "");
      // At the top left, so that the whole window is on the screen to be read back.
      if (s.w != 640) {
        const std::string id = hosttest::find_window(x_.display());
        xdotool("windowmove --sync " + id + " 0 0 windowsize --sync " + id + " " +
                std::to_string(s.w) + " " + std::to_string(s.h));
      }
      const RgbImage want = expected_window(frame, s.w, s.h);
      const Rect r = crt_rect(s.w, s.h);
      RgbImage got;
      auto placed = [&] {
        if (lit_area(got) != r) return false;
        for (int band = 0; band < 4; ++band)
          if (hosttest::pixel(got, r.x + r.w * (2 * band + 1) / 8, r.y + r.h / 2) !=
              frame.palette[1 + band])
            return false;
        return true;
      };
      const bool shown = hosttest::wait_until([&] {
        KeyboardInput input(m.keyboard, m.clock.now());
        window->pump_input(input, m.clock.now());
        window->show(frame.view());
        got = hosttest::grab_window(x_.display());
        return gpu ? placed() : shows(want);
      });
      EXPECT_TRUE(shown) << size << ": " << (gpu ? "" : last_difference_);
      EXPECT_EQ(lit_area(got), r) << size;
      EXPECT_TRUE(placed()) << size << ": band colours differ";
    }
  }
  ::unsetenv("SDL_RENDER_DRIVER");
}

// On the GPU each look lands where the CPU's does: integer scaling in its
// whole-factor rectangle, the CRT look darker in its scan lines.
TEST_F(WindowTest, TheGpuDrawsEachLookInItsPlace) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  use_display_here();
  ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
  kvtest::TempDir dir;
  pc::Machine m({.c_drive = dir.path()});
  hosttest::KeptFrame frame{0, 0, 320, 200, std::vector<uint8_t>(320 * 200, 1), {}, {}, {}};
  frame.palette[1] = {200, 160, 120};
  struct Case {
    Look look;
  } cases[] = {
      {{ScaleMode::INTEGER, false}}, {{ScaleMode::SMOOTH, false}}, {{ScaleMode::SHARP, true}}};
  for (const Case& c : cases) {
    std::string why;
    auto window = Window::open({.width = 960, .height = 720, .look = c.look}, why);
    ASSERT_TRUE(window) << why;
    ASSERT_TRUE(window->on_gpu());
    const Rect r = picture_rect(c.look.scale, 320, 200, 960, 720);
    RgbImage got;
    const bool shown = hosttest::wait_until([&] {
      window->show(frame.view());
      KeyboardInput input(m.keyboard, 0);
      window->pump_input(input, 0);
      got = hosttest::grab_window(x_.display());
      return lit_area(got) == r;
    });
    EXPECT_TRUE(shown) << "mode " << int(c.look.scale);
    // 600 rows: three a line, the third in the dark band.
    const pc::Rgb bright = hosttest::pixel(got, r.x + 100, r.y + 300),
                  dark = hosttest::pixel(got, r.x + 100, r.y + 302);
    if (c.look.crt) {
      EXPECT_LT(dark.r + dark.g + dark.b, bright.r + bright.g + bright.b) << "no scan lines";
    } else {
      EXPECT_EQ(bright, frame.palette[1]) << "mode " << int(c.look.scale);
    }
  }
  ::unsetenv("SDL_RENDER_DRIVER");
}

// The VGA's 70 frames a second on a display of unknown rate (Xvfb's), which
// counts as 60 Hz: one second of changing frames draws 60 of its 71, and a
// frame held back is drawn at the next retrace.
TEST_F(WindowTest, DrawsAtMostOneFramePerDisplayRefresh) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  use_display_here();
  ::unsetenv("SDL_RENDER_DRIVER");
  std::string why;
  auto window = Window::open({}, why);
  ASSERT_TRUE(window) << why;
  constexpr uint64_t RETRACE_NS = 14'268'000;
  hosttest::KeptFrame frame{0, 0, 320, 200, std::vector<uint8_t>(320 * 200), {}, {}, {}};
  for (int i = 0; i < 256; ++i) frame.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 128};
  for (int n = 0; n <= 70; ++n) {
    frame.number = uint64_t(n);
    frame.time_ns = uint64_t(n) * RETRACE_NS;
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(n + 1));
    window->show(frame.view());
  }
  EXPECT_EQ(window->frames_drawn(), 60u);
  frame.time_ns += RETRACE_NS;  // the same picture at the next retrace
  window->show(frame.view());
  EXPECT_EQ(window->frames_drawn(), 61u) << "the last frame was held back and never drawn";
  const RgbImage want = expected_window(frame, 640, 480);
  EXPECT_TRUE(hosttest::wait_until([&] { return shows(want); })) << last_difference_;
}

// The overlay while paused: drawn at once over the picture (the picture's
// own pixels elsewhere), gone when it is turned off; a click on the seek
// bar, which the mouse brings up, seeks to its share of the length.
TEST_F(WindowTest, TheOverlayShowsWhilePausedAndItsBarSeeks) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  use_display_here();
  ::unsetenv("SDL_RENDER_DRIVER");
  std::string why;
  auto window = Window::open({.width = 640, .height = 480, .look = {}}, why);
  ASSERT_TRUE(window) << why;
  hosttest::KeptFrame frame{0, 0, 320, 200, std::vector<uint8_t>(320 * 200, 1), {}, {}, {}};
  frame.palette[1] = {40, 160, 200};
  const RgbImage plain = expected_window(frame, 640, 480);
  window->show(frame.view());
  ASSERT_TRUE(hosttest::wait_until([&] { return shows(plain); })) << last_difference_;

  struct Acts : ViewerInput {
    void program_key(pc::Key) override { ++keys; }
    void act(const PlayerAction& a) override { actions.push_back(a); }
    int keys = 0;
    std::vector<PlayerAction> actions;
  } input;
  const std::vector<uint64_t> starts = {1'000'000'000, 15'000'000'000};
  PlayerStatus status{.position_ns = 41'250'000'000,
                      .length_ns = 100'000'000'000,
                      .scene = 4,
                      .scene_name = "rotozoom_scene",
                      .scene_starts = starts,
                      .paused = true,
                      .overlay = true};
  window->player_status(status);
  RgbImage got;
  const Rect r = picture_rect(ScaleMode::SHARP, 320, 200, 640, 480);
  const bool overlaid = hosttest::wait_until([&] {
    got = hosttest::grab_window(x_.display());
    return got.width == 640 && hosttest::pixel(got, r.x + 2, r.y + 2) != frame.palette[1];
  });
  ASSERT_TRUE(overlaid) << "no status box at the top left";
  EXPECT_EQ(hosttest::pixel(got, r.x + r.w / 2, r.y + r.h / 2), frame.palette[1])
      << "the picture's middle";
  status.overlay = false;
  window->player_status(status);
  EXPECT_TRUE(hosttest::wait_until([&] { return shows(plain); })) << last_difference_;

  // The bar lies 28 of the overlay's 400 rows above the bottom, 16 of 640 in from each side.
  const int bar_y = r.y + (400 - 24) * r.h / 400, middle_x = r.x + r.w / 2;
  const std::string id = hosttest::find_window(x_.display());
  xdotool("mousemove --window " + id + " " + std::to_string(middle_x) + " " +
          std::to_string(bar_y) + " click 1");
  ASSERT_TRUE(hosttest::wait_until([&] {
    window->pump_input(input, 0);
    window->player_status(status);
    return !input.actions.empty();
  })) << "the click did not seek";
  EXPECT_EQ(input.actions[0].command, PlayerCommand::SEEK_TO);
  EXPECT_NEAR(double(input.actions[0].ns), 50e9, 1e9);
  EXPECT_EQ(input.keys, 0);
}

// The window's keys: the player's to the player, never to the program;
// the program's (the arrows unshifted too) to the keyboard.
TEST_F(WindowTest, PlayerKeysGoToThePlayerAndOthersToTheProgram) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  use_display_here();
  std::string why;
  auto window = Window::open({.width = 640, .height = 480, .look = {}}, why);
  ASSERT_TRUE(window) << why;
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    std::optional<PlayerCommand> command;  // else a key for the program
  } cases[] = {
      {SDLK_PAUSE, 0, PlayerCommand::TOGGLE_PAUSE},
      {SDLK_F5, 0, PlayerCommand::TOGGLE_PAUSE},
      {SDLK_PERIOD, 0, PlayerCommand::STEP},
      {SDLK_LEFT, KMOD_LSHIFT, PlayerCommand::SEEK_BY},
      {SDLK_RIGHT, KMOD_RSHIFT, PlayerCommand::SEEK_BY},
      {SDLK_PAGEUP, 0, PlayerCommand::PREVIOUS_SCENE},
      {SDLK_PAGEDOWN, 0, PlayerCommand::NEXT_SCENE},
      {SDLK_HOME, 0, PlayerCommand::RESTART},
      {SDLK_LEFTBRACKET, 0, PlayerCommand::SLOWER},
      {SDLK_RIGHTBRACKET, 0, PlayerCommand::FASTER},
      {SDLK_BACKSPACE, 0, PlayerCommand::NORMAL_SPEED},
      {SDLK_F12, 0, PlayerCommand::SCREENSHOT},
      {SDLK_TAB, 0, PlayerCommand::TOGGLE_OVERLAY},
      {SDLK_F1, 0, PlayerCommand::TOGGLE_HELP},
      {SDLK_LEFT, 0, std::nullopt},
      {SDLK_a, 0, std::nullopt},
      {SDLK_SPACE, 0, std::nullopt},
      {SDLK_ESCAPE, 0, std::nullopt},
  };
  struct Taken : ViewerInput {
    void program_key(pc::Key) override { taken.push_back(std::nullopt); }
    void act(const PlayerAction& a) override { taken.push_back(a.command); }
    std::vector<std::optional<PlayerCommand>> taken;
  } input;
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.sym;
    e.key.keysym.mod = c.mod;
    SDL_PushEvent(&e);
    window->pump_input(input, 0);
    ASSERT_EQ(input.taken.size(), 1u) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(input.taken[0], c.command) << SDL_GetKeyName(c.sym);
    input.taken.clear();
  }
}

constexpr char HOLD_TITLE[] = "kvdemo: press a key to close";

// kvdemo itself: after the program ends the window holds the closing text
// (the PC's last frame), titled so that a key closes it, until a key, which
// ends the process.
TEST_F(WindowTest, KvdemoShowsThePcsFrameUntilAKey) {
  start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  kvtest::TempDir c_drive, scratch;
  auto child = hosttest::start_kvdemo(
      {"--display", "window", "--turbo", "--keys", "0.5:space", "--dir", c_drive.path().string()},
      env_, scratch.path());
  ASSERT_TRUE(hosttest::wait_until([&] { return hosttest::window_size(x_.display()).first > 0; },
                                   X_WAIT_S));
  const auto [w, h] = hosttest::window_size(x_.display());
  EXPECT_EQ(w * 3, h * 4) << "the window opens in the 4:3 shape";
  const RgbImage want = expected_window(hosttest::reference_final_frame(c_drive.path()), w, h);
  EXPECT_TRUE(hosttest::wait_until([&] { return shows(want); }, X_WAIT_S))
      << "the window does not show the PC's frame: " << last_difference_;
  // Only once the title says so does a key close the window; before, it
  // would go to the program.
  EXPECT_TRUE(hosttest::wait_until(
      [&] { return hosttest::window_title(x_.display()) == HOLD_TITLE; }, X_WAIT_S))
      << hosttest::window_title(x_.display());
  press_until_it_ends(child, "space");
  const hosttest::RunResult r = hosttest::finish(child);
  EXPECT_EQ(r.status, 1)
      << r.err;  // no volume on this C: drive: nothing of the presentation played
  EXPECT_EQ(r.out, hosttest::reference_text(c_drive.path()));
}

// kvdemo's window at the size asked for, in the scaling and look asked for:
// the closing text at 1 x 2, two rows a line, the second dark.
TEST_F(WindowTest, KvdemoOpensAtTheSizeAndLookAskedFor) {
  start(false, 1920, 1200);
  if (HasFatalFailure() || IsSkipped()) return;
  kvtest::TempDir c_drive, scratch;
  auto child =
      hosttest::start_kvdemo({"--display", "window", "--turbo", "--window-size", "1600x1000",
                              "--scale", "integer", "--crt", "--dir", c_drive.path().string()},
                             env_, scratch.path());
  ASSERT_TRUE(hosttest::wait_until(
      [&] { return hosttest::window_title(x_.display()) == HOLD_TITLE; }, X_WAIT_S));
  EXPECT_EQ(hosttest::window_size(x_.display()), std::pair(1600, 1000));
  const RgbImage want = expected_window(hosttest::reference_final_frame(c_drive.path()), 1600, 1000,
                                        {ScaleMode::INTEGER, true});
  EXPECT_TRUE(hosttest::wait_until([&] { return shows(want); }, X_WAIT_S)) << last_difference_;
  press_until_it_ends(child, "space");
  const hosttest::RunResult r = hosttest::finish(child);
  EXPECT_EQ(r.status, 1)
      << r.err;  // no volume on this C: drive: nothing of the presentation played
}

// With a window manager: F11 and Alt+Enter toggle full screen, letterboxed
// on a wide screen; closing the window ends the process.
TEST_F(WindowTest, FullScreenTogglesAndClosingEnds) {
  start(true, 1280, 720);
  if (HasFatalFailure() || IsSkipped()) return;
  kvtest::TempDir c_drive, scratch;
  auto child = hosttest::start_kvdemo(
      {"--display", "window", "--turbo", "--dir", c_drive.path().string()}, env_, scratch.path());
  // Toggled while it holds the closing text, where any other key would close it.
  ASSERT_TRUE(hosttest::wait_until(
      [&] { return hosttest::window_title(x_.display()) == HOLD_TITLE; }, X_WAIT_S));
  const auto windowed = hosttest::window_size(x_.display());
  const hosttest::KeptFrame last = hosttest::reference_final_frame(c_drive.path());
  focus_window();
  for (const char* key : {"F11", "alt+Return"}) {
    xdotool(std::string("key ") + key);
    EXPECT_TRUE(hosttest::wait_until(
        [&] {
          return hosttest::window_size(x_.display()) == std::pair{1280, 720};
        },
        X_WAIT_S))
        << key;
    const RgbImage want = expected_window(last, 1280, 720);
    EXPECT_TRUE(hosttest::wait_until([&] { return shows(want); }, X_WAIT_S))
        << key << ": not letterboxed as expected: " << last_difference_;
    xdotool(std::string("key ") + key);
    EXPECT_TRUE(hosttest::wait_until(
        [&] { return hosttest::window_size(x_.display()) == windowed; }, X_WAIT_S))
        << key;
  }
  press_until_it_ends(child, "alt+F4");
  const hosttest::RunResult r = hosttest::finish(child);
  EXPECT_EQ(r.status, 1)
      << r.err;  // no volume on this C: drive: nothing of the presentation played
}

// Closing the window in the middle of a realtime run ends it at once, with
// the outputs completed and the timeline printed.
TEST_F(WindowTest, ClosingTheWindowEndsARunningPresentation) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  start(true);
  if (HasFatalFailure() || IsSkipped()) return;
  kvtest::TempDir scratch;
  auto child = hosttest::start_kvdemo({"--display", "window", "--start-at", "plasma", "--duration",
                                       "60", "--timeline", "--dir", volume_dir.string()},
                                      env_, scratch.path());
  ASSERT_TRUE(hosttest::wait_until([&] { return hosttest::window_size(x_.display()).first > 0; },
                                   X_WAIT_S));
  // The scenes before the plasma run unseen; the plasma's fade-in is the
  // first light the window shows.
  EXPECT_TRUE(hosttest::wait_until(
      [&] {
        const RgbImage got = hosttest::grab_window(x_.display());
        return std::any_of(got.rgb.begin(), got.rgb.end(), [](uint8_t v) { return v > 16; });
      },
      X_WAIT_S));
  EXPECT_EQ(hosttest::window_title(x_.display()), "kvdemo") << "while the presentation plays";
  press_until_it_ends(child, "alt+F4");
  const hosttest::RunResult r = hosttest::finish(child);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" scene 5 plasma_scene\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("scene 5 done"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(" exit\n")) << r.out;
}

}  // namespace
}  // namespace host
