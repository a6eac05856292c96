// kvdemo in a terminal (a tmux pane of the test's own): the picture is
// drawn while it runs, and the terminal is as it was after it ends, also
// when it is stopped with Ctrl+C.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host_test_support.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hosttest::have_program("tmux"))
      GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    // The server's socket lies in the test's own folder, which goes with the test.
    socket_ = (dir_ / "tmux").string();
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
  }
  std::string tmux(const std::string& args) {
    return hosttest::shell("tmux -S " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  // Starts kvdemo (display auto, no X) in a 100 x 40 pane; the pane's
  // terminal settings are saved before and after.
  void start(const std::string& args, const std::string& env = "") {
    const std::string kvdemo = KV_BINARY_DIR "/kvdemo";
    // The shell outlives a Ctrl+C to report how kvdemo ended.
    const std::string script = "trap true INT; stty -g > " + (dir_ / "before").string() +
                               "; env -u DISPLAY -u WAYLAND_DISPLAY " + env + " " + kvdemo + " " +
                               args + "; echo EXIT=$?; stty -g > " + (dir_ / "after").string() +
                               "; sleep 60";
    tmux("new-session -d -s t -x 100 -y 40 '" + script + "'");
  }
  std::string pane(const char* format) {
    return tmux(std::string("display-message -p -t t '") + format + "'");
  }
  std::string screen() { return tmux("capture-pane -p -e -t t"); }
  bool ended() { return screen().find("EXIT=") != std::string::npos; }
  void expect_restored(const char* how) {
    ASSERT_TRUE(hosttest::wait_until([&] { return ended(); })) << how;
    EXPECT_EQ(pane("#{alternate_on}"), "0\n") << how;
    EXPECT_EQ(pane("#{cursor_flag}"), "1\n") << how;
    ASSERT_TRUE(hosttest::wait_until([&] { return std::filesystem::exists(dir_ / "after"); }))
        << how;
    EXPECT_EQ(slurp(dir_ / "after"), slurp(dir_ / "before"))
        << how << ": terminal modes not restored";
  }

  std::string socket_;
  kvtest::TempDir dir_, c_drive_;
};

// The presentation when it is built (a longer run), else the start-up alone.
std::string run_args(const kvtest::TempDir& c_drive, int seconds) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  const std::string duration = "--duration " + std::to_string(seconds) + " --dir ";
  if (std::filesystem::exists(volume_dir / "kvdemo.vol")) return duration + volume_dir.string();
  return duration + c_drive.path().string();
}

TEST_F(TerminalTest, DrawsThePictureAndRestoresTheTerminal) {
  start(run_args(c_drive_, 3), "COLORTERM=truecolor");
  bool drawn = false;
  hosttest::wait_until([&] {
    const std::string s = screen();
    drawn = drawn || (pane("#{alternate_on}") == "1\n" && s.find("48;2;") != std::string::npos);
    return drawn || ended();
  });
  EXPECT_TRUE(drawn) << "no 24-bit colour picture in the pane";
  expect_restored("after the run");
  const std::string text = tmux("capture-pane -p -t t");
  EXPECT_NE(text.find("Test computer speed. Please wait...Ok"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
}

// A terminal without colour (or cursor movement) cannot show the picture:
// one line says what to pass instead, and nothing is sent to it.
TEST_F(TerminalTest, ATerminalWithoutColourIsRefused) {
  start("--dir " + c_drive_.path().string(), "TERM=dumb");
  ASSERT_TRUE(hosttest::wait_until([&] { return ended(); }));
  const std::string text = tmux("capture-pane -p -J -t t");
  EXPECT_NE(text.find("kvdemo: no display to open a window on, and the terminal (TERM=dumb) shows "
                      "no colour: use "
                      "--record FILE, --frames DIR or --display none"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("EXIT=2"), std::string::npos) << text;
}

// A recording from a terminal shows its progress on standard error, and
// leaves the last state as the run's summary.
TEST_F(TerminalTest, ARecordingShowsItsProgress) {
  start("--record " + (dir_ / "out.y4m").string() + " " + run_args(c_drive_, 1));
  ASSERT_TRUE(hosttest::wait_until([&] { return ended(); }));
  const std::string text = tmux("capture-pane -p -J -t t");
  EXPECT_NE(text.find("recording: 1.0 s of 1.0 s"), std::string::npos) << text;
  EXPECT_NE(text.find("x real time"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
}

// When the program has ended, the terminal holds the closing screen, with
// a line saying that a key ends the run; then the program's text follows,
// the closing text on a line of its own.
TEST_F(TerminalTest, HoldsTheClosingScreenUntilAKey) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  // The last scene in turbo: the end comes at once.
  start("--turbo --start-at credits --dir " + volume_dir.string());
  const auto held = [&] {
    return tmux("capture-pane -p -t t").find("kvdemo: press a key to close") != std::string::npos;
  };
  ASSERT_TRUE(hosttest::wait_until([&] { return held() || ended(); }));
  const std::string screen = tmux("capture-pane -p -t t");
  EXPECT_NE(screen.find("kvdemo was written by KV Lab"), std::string::npos) << screen;
  ::usleep(500'000);
  EXPECT_FALSE(ended()) << "the closing screen is held";
  tmux("send-keys -t t x");
  expect_restored("after the closing screen");
  const std::string text = tmux("capture-pane -p -J -t t");
  EXPECT_NE(text.find("Please wait...Ok\nkvdemo was written by"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
}

TEST_F(TerminalTest, CtrlCRestoresTheTerminal) {
  start(run_args(c_drive_, 30));
  ASSERT_TRUE(hosttest::wait_until([&] { return pane("#{alternate_on}") == "1\n" || ended(); }));
  tmux("send-keys -t t C-c");
  expect_restored("after Ctrl+C");
  EXPECT_NE(screen().find("EXIT=130"), std::string::npos) << screen();
}

// A key typed in the terminal reaches the program: the plasma (several
// seconds long) ends early, within the 6 s the run is given.
TEST_F(TerminalTest, TypedKeysReachTheProgram) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  start("--start-at plasma --duration 6 --timeline --dir " + volume_dir.string());
  ASSERT_TRUE(hosttest::wait_until([&] { return pane("#{alternate_on}") == "1\n" || ended(); }));
  // A key typed while the part before the plasma still runs in turbo ends
  // or is discarded with an earlier scene: keep typing until the run ends.
  hosttest::wait_until([&] {
    tmux("send-keys -t t x");
    ::usleep(250'000);
    return ended();
  });
  expect_restored("after the run");
  const std::string text = tmux("capture-pane -p -J -S - -t t");
  EXPECT_NE(text.find("scene 5 done"), std::string::npos) << text;
}

// The player's keys in the terminal: F5 pauses and plays, Tab takes the
// status line away; none of them reaches the program, which plays the
// plasma on. The overlay is on from the start (a scripted action), so that
// no key is typed before the terminal shows the scene.
TEST_F(TerminalTest, PlayerKeysShowTheStatusAndPause) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  start("--start-at plasma --keys 0:overlay --timeline --dir " + volume_dir.string());
  const auto bottom = [&] {
    const std::string text = tmux("capture-pane -p -t t");
    const size_t end = text.find_last_not_of('\n');
    return end == std::string::npos
               ? std::string()
               : text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  };
  ASSERT_TRUE(hosttest::wait_until(
      [&] { return bottom().find("scene 5 plasma |") != std::string::npos || ended(); }, 60))
      << bottom();
  tmux("send-keys -t t F5");
  ASSERT_TRUE(hosttest::wait_until([&] { return bottom().find("| paused") != std::string::npos; }))
      << bottom();
  // "scene 5 plasma | 41.250 / 125.010 s | ...": the length may come meanwhile, the time stands
  // still.
  const auto position = [&] {
    const std::string line = bottom();
    const size_t at = line.find("| ") + 2;
    return line.substr(at, line.find_first_of(" /", at) - at);
  };
  const std::string paused = position();
  ::usleep(500'000);
  EXPECT_EQ(position(), paused) << "emulated time stands still";
  tmux("send-keys -t t F5");
  EXPECT_TRUE(hosttest::wait_until([&] { return bottom().find("paused") == std::string::npos; }))
      << bottom();
  tmux("send-keys -t t Tab");
  EXPECT_TRUE(hosttest::wait_until([&] {
    return bottom().find("scene 5 plasma |") == std::string::npos;
  })) << bottom();
  tmux("send-keys -t t C-c");
  expect_restored("after Ctrl+C");
  const std::string text = tmux("capture-pane -p -J -S - -t t");
  EXPECT_NE(text.find("scene 5 plasma_scene"), std::string::npos) << text;
  EXPECT_EQ(text.find("scene 5 done"), std::string::npos) << text;
}

}  // namespace
}  // namespace host
