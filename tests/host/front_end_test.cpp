// When output starts and ends: --start-at waits for the scene's mark,
// --duration counts from there, and the run's text stays the program's own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "host/front_end.h"
#include "host/progress_line.h"
#include "host_test_support.h"
#include "pc/machine.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

constexpr uint64_t MS = 1'000'000;

class KeptFrames : public Output {
 public:
  explicit KeptFrames(std::vector<uint64_t>& times) : times_(times) {}
  void show(const pc::Frame& f) override { times_.push_back(f.time_ns); }

 private:
  std::vector<uint64_t>& times_;
};

// Time passes in small steps, as the program's work makes it pass.
void run_for(pc::Machine& m, uint64_t ns) {
  constexpr uint64_t STEP = 100'000;
  for (uint64_t t = 0; t < ns; t += STEP) m.cpu.spend_ns(STEP);
}

// A front end that keeps the times of the frames it is shown, on a machine
// of its own.
struct FrontEndRig {
  explicit FrontEndRig(int start_at) : front({.start_at = start_at, .duration_ns = {}}) {
    front.add_output(std::make_unique<KeptFrames>(times));
    pc::MachineConfig config;
    config.c_drive = dir.path();
    config.host = &front;
    machine = std::make_unique<pc::Machine>(config);
    front.attach(*machine);
  }
  kvtest::TempDir dir;
  std::vector<uint64_t> times;
  FrontEnd front;
  std::unique_ptr<pc::Machine> machine;
};

struct StartCase {
  int start_at;
  std::vector<std::string> marks;  // one each 100 ms from 100 ms on
  int starts_with_mark;            // index into marks, -1: never
};

TEST(FrontEnd, OutputStartsAtTheSceneMark) {
  const StartCase cases[] = {
      {3, {"scene 1 a", "scene 1 done", "scene 2 b", "scene 3 c", "scene 3 done"}, 3},
      {1, {"scene 10 credits_scene", "scene 1 face_scene"}, 1},  // "scene 1 " is not "scene 10 "
      {2, {"scene 2 done", "scene 2 b"}, 1},                     // only the scene's start counts
      {4, {"scene 3 c", "scene 3 done"}, -1},
  };
  for (const StartCase& c : cases) {
    FrontEndRig rig(c.start_at);
    pc::Machine& m = *rig.machine;
    FrontEnd& front = rig.front;
    const std::vector<uint64_t>& times = rig.times;
    uint64_t mark_ns = 0;
    for (size_t i = 0; i < c.marks.size(); ++i) {
      run_for(m, 100 * MS);
      if (int(i) == c.starts_with_mark) mark_ns = m.clock.now();
      m.mark(c.marks[i]);
      // Each scene sets its mode as it starts.
      if (!c.marks[i].ends_with(" done")) m.vga.set_mode(pc::VideoMode::GRAPHICS_320X200);
    }
    run_for(m, 100 * MS);
    if (c.starts_with_mark < 0) {
      EXPECT_TRUE(times.empty()) << c.start_at;
      EXPECT_FALSE(front.showing());
      continue;
    }
    ASSERT_FALSE(times.empty()) << c.start_at;
    EXPECT_EQ(front.output_start_ns(), mark_ns);
    // The first retrace after the mark, then every retrace.
    EXPECT_GT(times.front(), mark_ns);
    EXPECT_LE(times.front() - mark_ns, pc::NS_PER_SECOND / 70);
    for (size_t i = 1; i < times.size(); ++i)
      EXPECT_NEAR(double(times[i] - times[i - 1]), 1e9 / 70.086, 100'000);
  }
}

// The start scene's output begins with the first retrace after its mode
// set: the retraces between its mark and the mode set show the scene
// before's picture.
TEST(FrontEnd, OutputBeginsAfterTheStartScenesModeSet) {
  FrontEndRig rig(5);
  pc::Machine& m = *rig.machine;
  run_for(m, 100 * MS);
  m.mark("scene 5 plasma_scene");
  run_for(m, 40 * MS);
  const uint64_t mode_set = m.clock.now();
  m.vga.set_mode(pc::VideoMode::GRAPHICS_320X200);
  run_for(m, 100 * MS);
  ASSERT_FALSE(rig.times.empty());
  EXPECT_GT(rig.times.front(), mode_set);
  EXPECT_LE(rig.times.front() - mode_set, pc::NS_PER_SECOND / 70);
}

// The presentation's scenes that start on the picture of the scene before:
// a clip's first frame is the scene's own, one of the straight run's
// frames after the mark, never the last one before it.
TEST(FrontEnd, AClipStartsOnTheScenesOwnFrame) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  const auto frames = hosttest::reference_frames(volume_dir, 107 * pc::NS_PER_SECOND);
  for (const char* scene : {"plasma", "second_plasma", "third_plasma", "water", "lens"}) {
    kvtest::TempDir out;
    const auto r =
        hosttest::run_kvdemo({"--start-at", scene, "--duration", "0.05", "--frames",
                              (out / "f").string(), "--timeline", "--dir", volume_dir.string()});
    ASSERT_EQ(r.status, 0) << scene << ": " << r.err;
    const size_t at =
        r.out.find(std::string("_scene\n"), r.out.find(std::string(" ") + scene + "_scene"));
    ASSERT_NE(at, std::string::npos) << r.out;
    const uint64_t mark = uint64_t(std::stod(r.out.substr(r.out.rfind('\n', at) + 1)) * 1e9);
    const hosttest::KeptFrame first = hosttest::read_png(out / "f" / "000000.png");
    const auto before = std::find_if(frames.rbegin(), frames.rend(),
                                     [&](const auto& f) { return f.time_ns <= mark; });
    ASSERT_NE(before, frames.rend());
    EXPECT_NE(first.pixels, hosttest::frame_rgb(*before))
        << scene << ": the scene before's last picture";
    const bool straight = std::any_of(frames.begin(), frames.end(), [&](const auto& f) {
      return f.time_ns > mark && f.time_ns < mark + 100 * MS &&
             hosttest::frame_rgb(f) == first.pixels;
    });
    EXPECT_TRUE(straight) << scene << ": not a frame of the straight run";
  }
}

// A start scene whose mark came is told apart from one that never came,
// and both end the run with status 1.
// Asks for every third frame, a retrace ahead, and notes at each retrace
// whether it asked for that retrace's frame and whether it was shown it.
class SomeFrames : public Output {
 public:
  bool wants_next_frame() const override { return retraces_ % 3 == 0; }
  void show(const pc::Frame&) override { shown_ = true; }
  void pump_input(ViewerInput&, uint64_t) override {
    asked_and_shown.push_back({asked_, shown_});
    asked_ = wants_next_frame();
    shown_ = false;
    ++retraces_;
  }
  std::vector<std::pair<bool, bool>> asked_and_shown;

 private:
  unsigned retraces_ = 0;
  bool asked_ = true;  // the first frame: asked before the machine ran
  bool shown_ = false;
};

TEST(FrontEnd, AFrameIsShownWhenAnOutputAskedForItARetraceAhead) {
  for (const bool another_wants_all : {false, true}) {
    FrontEnd front({});
    auto some = std::make_unique<SomeFrames>();
    SomeFrames& frames = *some;
    front.add_output(std::move(some));
    std::vector<uint64_t> all;
    if (another_wants_all) front.add_output(std::make_unique<KeptFrames>(all));
    kvtest::TempDir dir;
    pc::Machine m({.c_drive = dir.path(), .host = &front});
    front.attach(m);
    run_for(m, 500 * MS);

    ASSERT_GE(frames.asked_and_shown.size(), 30u);
    size_t shown = 0;
    for (size_t i = 0; i < frames.asked_and_shown.size(); ++i) {
      const auto [asked, was_shown] = frames.asked_and_shown[i];
      EXPECT_EQ(was_shown, asked || another_wants_all)
          << "retrace " << i << (another_wants_all ? ", all wanted" : "");
      shown += was_shown;
    }
    if (another_wants_all) {
      EXPECT_EQ(all.size(), frames.asked_and_shown.size());
    } else {
      EXPECT_LT(shown, frames.asked_and_shown.size() / 2)
          << "frames no output asked for were shown";
    }
  }
}

// The last frame shown, kept whole.
class LastFrame : public Output {
 public:
  void show(const pc::Frame& f) override {
    pixels.assign(f.pixels.begin(), f.pixels.end());
    time_ns = f.time_ns;
  }
  std::vector<uint8_t> pixels;
  uint64_t time_ns = 0;
};

// A picture written over the screen while the beam is half way down: the
// frame shows the old picture above the tear and the new one below it;
// with whole frames, the screen as it stands at the retrace.
TEST(FrontEnd, WholeFramesShowNoTear) {
  for (const bool whole : {false, true}) {
    FrontEnd front({.duration_ns = {}, .whole_frames = whole});
    auto last = std::make_unique<LastFrame>();
    LastFrame& shown = *last;
    front.add_output(std::move(last));
    kvtest::TempDir dir;
    pc::Machine m({.c_drive = dir.path(), .host = &front});
    front.attach(m);
    pc::Regs regs;
    regs.ax = 0x0013;
    m.cpu.interrupt(0x10, regs);
    run_for(m, 50 * MS);
    for (uint32_t i = 0; i < 320 * 200; ++i) m.video.write8(pc::VGA_GRAPHICS_BASE + i, 1);
    // Row 100 of the picture the beam draws next, then everything written anew at once.
    const uint64_t frame_dots = pc::VGA_DOTS_PER_LINE * pc::VGA_LINES_PER_FRAME;
    auto half_way_of = [&](uint64_t picture) {
      return pc::vga_time_of_dot(picture * frame_dots + 200 * pc::VGA_DOTS_PER_LINE);
    };
    uint64_t half_way = half_way_of(m.vga.frames());
    if (half_way <= m.clock.now()) half_way = half_way_of(m.vga.frames() + 1);
    m.cpu.spend_ns(half_way - m.clock.now());
    // At once, as no bus could: the whole picture is on one side of the beam.
    m.vga.before_write();
    std::fill_n(m.mem.raw() + pc::VGA_GRAPHICS_BASE, 320 * 200, uint8_t(2));
    run_for(m, 10 * MS);  // up to the retrace that follows, not the one after it
    ASSERT_EQ(shown.pixels.size(), 320u * 200u);
    EXPECT_EQ(shown.pixels.front(), whole ? 2 : 1) << (whole ? "whole frames" : "line by line");
    EXPECT_EQ(shown.pixels.back(), 2);
    m.faults.clear();
  }
}

TEST(FrontEnd, AStartSceneThatShowedNothingIsReported) {
  struct Case {
    int start_at;
    std::vector<std::string> marks;  // all at one moment, no retrace between
    const char* says;
  } cases[] = {
      {9,
       {"scene 8 water_scene", "scene 8 done", "scene 9 lens_scene", "scene 9 done"},
       "kvdemo: scene 9 ended before it showed a frame\n"},
      {10, {"scene 10 credits_scene"}, "kvdemo: scene 10 ended before it showed a frame\n"},
      {4,
       {"scene 3 c", "scene 3 done", "scene 4 done"},
       "kvdemo: scene 4 never started, so nothing was shown\n"},
  };
  for (const Case& c : cases) {
    FrontEndRig rig(c.start_at);
    pc::Machine& m = *rig.machine;
    FrontEnd& front = rig.front;
    const std::vector<uint64_t>& times = rig.times;
    run_for(m, 100 * MS);
    for (const std::string& mark : c.marks) m.mark(mark);
    testing::internal::CaptureStderr();
    const int status = front.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says) << c.start_at;
    EXPECT_EQ(status, 1) << c.start_at;
    EXPECT_TRUE(times.empty()) << c.start_at;
  }
}

// Against the real presentation: the part from scene 5 on, 0.4 s of it.
TEST(FrontEnd, StartAtAndDurationCutThePresentation) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir out;
  const auto r =
      hosttest::run_kvdemo({"--start-at", "5", "--duration", "0.4", "--frames",
                            (out / "f").string(), "--timeline", "--dir", volume_dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The timeline ends with the exit 0.4 s (to the retrace) after scene 5 began.
  const size_t at = r.out.find(" scene 5 ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const double scene = std::stod(r.out.substr(r.out.rfind('\n', at) + 1));
  const double exit = std::stod(r.out.substr(r.out.rfind('\n', r.out.rfind(" exit")) + 1));
  EXPECT_GE(exit - scene, 0.4 - 0.0005);
  EXPECT_LE(exit - scene, 0.4 + 1.0 / 70);
  EXPECT_EQ(r.out.find("scene 5 done"), std::string::npos);
  const auto frames = hosttest::reference_frames(volume_dir, uint64_t(exit * 1e9) + MS);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out / "f")) ++files;
  const size_t shown = size_t(std::count_if(frames.begin(), frames.end(), [&](auto& f) {
    return f.time_ns > uint64_t(scene * 1e9) && f.time_ns < uint64_t(scene * 1e9) + 400 * MS;
  }));
  EXPECT_NEAR(double(files), double(shown), 1.0);
  EXPECT_GE(files, 27u);  // 0.4 s at 70.086 Hz
}

TEST(FrontEnd, StandardOutputIsTheProgramsTextOnly) {
  kvtest::TempDir c_drive;
  const auto plain = hosttest::run_kvdemo({"--display", "none", "--dir", c_drive.path().string()});
  EXPECT_EQ(plain.status, 1) << "no volume: nothing played";
  EXPECT_EQ(plain.out, hosttest::reference_text(c_drive.path()));
  EXPECT_EQ(plain.err, "kvdemo: no kvdemo.vol in " + c_drive.path().string() + "\n");
  // The timeline follows on a line of its own.
  const auto timed =
      hosttest::run_kvdemo({"--display", "none", "--timeline", "--dir", c_drive.path().string()});
  ASSERT_TRUE(timed.out.starts_with(plain.out + "\n")) << timed.out;
  const std::string timeline = timed.out.substr(plain.out.size() + 1);
  EXPECT_TRUE(timeline.starts_with("   0.000 start\n")) << timeline;
  EXPECT_TRUE(timeline.ends_with(" exit\n")) << timeline;
}

// The program's text is part of the run's result: a standard output that
// cannot be written fails the run with one line.
TEST(FrontEnd, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full to write standard output to";
  kvtest::TempDir c_drive;
  kvtest::ChildOptions full;
  full.stdout_file = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--display", "none", "--dir", c_drive.path().string()},
        {"--display", "none", "--timeline", "--dir", c_drive.path().string()},
        {"--help"}}) {
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), kvtest::built_program("kvdemo").string());
    const kvtest::ChildResult r = kvtest::run_child(argv, full);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
    EXPECT_TRUE(
        r.err.starts_with("kvdemo: cannot write the standard output: No space left on device\n"))
        << args[0];
  }
}

// The program's own result (1 once its volume is unmounted) is not the
// process's: a whole run whose outputs all succeeded exits 0.
TEST(FrontEnd, ACompleteRunExitsZero) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir out;
  const auto r =
      hosttest::run_kvdemo({"--display", "none", "--timeline", "--dir", volume_dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" scene 10 done\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(" exit\n")) << r.out;
  // The same with a recording that was written.
  const auto recorded =
      hosttest::run_kvdemo({"--record", (out / "all.y4m").string(), "--dir", volume_dir.string()});
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_GT(std::filesystem::file_size(out / "all.y4m"), 0u);
}

// A window asked for on a display that cannot be reached names that display.
TEST(FrontEnd, AWindowThatCannotOpenNamesTheDisplay) {
  int unused = 900;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  const std::string display = ":" + std::to_string(unused);
  kvtest::TempDir c_drive;
  // Asked for, or chosen with no terminal to fall back on: never "no display".
  for (const std::string mode : {"window", "auto"}) {
    const auto r =
        hosttest::run_kvdemo({"--display", mode, "--dir", c_drive.path().string()},
                             {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_EQ(r.status, 2) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_TRUE(r.err.starts_with("kvdemo: cannot open a window on X display " + display))
        << mode << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << mode << ": " << r.err;
  }
}

// With a Wayland display named and no server, the one line is kvdemo's: the
// display library's own complaint is not shown.
TEST(FrontEnd, AWaylandDisplayThatIsNotThereGivesOneLine) {
  kvtest::TempDir c_drive, runtime;
  const auto r = hosttest::run_kvdemo({"--display", "window", "--dir", c_drive.path().string()},
                                      {"WAYLAND_DISPLAY=kvtest-no-such-display",
                                       "DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR="});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(
      r.err.starts_with("kvdemo: cannot open a window on Wayland display kvtest-no-such-display: "))
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A start scene that returns at once (its picture missing) showed nothing of
// its own: the run says so and fails, whichever scene comes after it.
TEST(FrontEnd, AStartSceneThatReturnsAtOnceFailsTheRun) {
  const std::filesystem::path built = std::filesystem::path(KV_BINARY_DIR) / "kvdemo.vol";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir c_drive, out;
  std::filesystem::copy_file(built, c_drive / "kvdemo.vol");
  int status = -1;
  hosttest::shell(
      std::string(KV_BINARY_DIR) + "/kvvol rm " + (c_drive / "kvdemo.vol").string() + " lab256.gif",
      &status);
  ASSERT_EQ(status, 0);
  const auto r = hosttest::run_kvdemo({"--start-at", "4", "--duration", "1", "--frames",
                                       (out / "f").string(), "--dir", c_drive.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvdemo: scene 4 ended before it showed a frame\n");
  EXPECT_FALSE(std::filesystem::exists(out / "f" / "000000.png"))
      << "the next scene's frames are not the scene's";
}

// --replace-frames: the frames of an earlier, longer run are gone, not kept beyond this one's end.
TEST(FrontEnd, ReplacedFramesLeaveNoneOfTheEarlierRun) {
  kvtest::TempDir c_drive, out;
  std::ofstream(out / "000500.png") << "a frame of an earlier run";
  std::ofstream(out / "notes.txt") << "not a frame";
  const auto r = hosttest::run_kvdemo({"--frames", out.path().string(), "--replace-frames",
                                       "--duration", "0.1", "--dir", c_drive.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(out / "000000.png"));
  EXPECT_FALSE(std::filesystem::exists(out / "000500.png"));
  EXPECT_TRUE(std::filesystem::exists(out / "notes.txt"));
}

// Standard error that is no terminal gets no progress line: only what went wrong.
TEST(FrontEnd, ARecordingWithoutATerminalIsSilent) {
  kvtest::TempDir c_drive, out;
  const auto r = hosttest::run_kvdemo(
      {"--frames", (out / "f").string(), "--duration", "0.2", "--dir", c_drive.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The progress line: seconds done of the run's length, the scene playing, the speed.
TEST(FrontEnd, TheProgressLineSaysHowFarTheRunIs) {
  ProgressLine line(stderr, 30'000'000'000);
  line.player_status({.scene = 5, .scene_name = "plasma_scene"});
  EXPECT_EQ(line.line(12'500'000'000, 0.25),
            "recording: 12.5 s of 30.0 s, scene 5 plasma_scene, 50 x real time");
  ProgressLine open_ended(stderr, std::nullopt);
  EXPECT_EQ(open_ended.line(2'000'000'000, 0), "recording: 2.0 s");
}

TEST(FrontEnd, NoDisplayAndNoTerminalSaysWhatToPass) {
  kvtest::TempDir c_drive;
  const auto r =
      hosttest::run_kvdemo({"--dir", c_drive.path().string()}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  for (const char* hint : {"--record", "--frames", "--display none"})
    EXPECT_NE(r.err.find(hint), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// An installed archive belongs to root and may only be read: it plays for
// every user, since the presentation never writes its volume.
TEST(FrontEnd, AReadOnlyArchivePlays) {
  const std::filesystem::path built = std::filesystem::path(KV_BINARY_DIR) / "kvdemo.vol";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "kvdemo.vol is not built";
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  namespace fs = std::filesystem;
  kvtest::TempDir c_drive;
  fs::copy_file(built, c_drive / "kvdemo.vol");
  const fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(c_drive / "kvdemo.vol", read);
  fs::permissions(c_drive.path(),
                  read | fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto r =
      kvtest::run_child({kvtest::reachable_program("kvdemo").string(), "--display", "none",
                         "--duration", "1.5", "--timeline", "--dir", c_drive.path().string()},
                        kvtest::unprivileged());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("Can't open file kvdemo.vol"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" scene 1 face_scene\n"), std::string::npos) << r.out;
}

// A run that cannot mount its volume played nothing: the program's own line
// on standard output as it is, one line on standard error with the host's
// reason, and status 1.
TEST(FrontEnd, AVolumeThatCannotBeMountedFailsTheRunAndSaysWhy) {
  namespace fs = std::filesystem;
  const std::string unprivileged = kvtest::unprivileged_unavailable();
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string reason;  // "@" is the C: drive
    bool as_nobody;
  };
  const Case cases[] = {
      {"no volume", [](const fs::path&) {}, "no kvdemo.vol in @", false},
      {"another kind of file",
       [](const fs::path& d) { std::ofstream(d / "KVDEMO.VOL") << "not a volume"; },
       "@/KVDEMO.VOL: not a volume (damaged, or another kind of file)", false},
      {"a volume of mode 600 of another user",
       [](const fs::path& d) {
         std::ofstream(d / "kvdemo.vol") << "K-Wren Volume.";
         fs::permissions(d / "kvdemo.vol", fs::perms::owner_read | fs::perms::owner_write);
       },
       "cannot read @/kvdemo.vol: Permission denied", true},
      {"a directory it may not list",
       [](const fs::path& d) {
         fs::copy_file(fs::path(KV_BINARY_DIR) / "kvdemo.vol", d / "kvdemo.vol");
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
       },
       "cannot read the directory @: Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_nobody && !unprivileged.empty()) continue;  // root ignores permission bits
    kvtest::TempDir c_drive;
    fs::permissions(c_drive.path(), fs::perms::owner_all | fs::perms::group_exec |
                                        fs::perms::others_exec | fs::perms::group_read |
                                        fs::perms::others_read);
    c.make(c_drive.path());
    const std::string program = c.as_nobody ? kvtest::reachable_program("kvdemo").string()
                                            : kvtest::built_program("kvdemo").string();
    const auto r =
        kvtest::run_child({program, "--display", "none", "--dir", c_drive.path().string()},
                          c.as_nobody ? kvtest::unprivileged() : kvtest::ChildOptions{});
    std::string reason = c.reason;
    reason.replace(reason.find('@'), 1, c_drive.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nTest computer speed. Please wait...OkCan't open file kvdemo.vol !");
    EXPECT_EQ(r.err, "kvdemo: " + reason + "\n");
  }
}

// Without --dir, where nothing holds the volume: the line says where it was
// looked for.
TEST(FrontEnd, AVolumeFoundNowhereSaysWhereItWasLookedFor) {
  kvtest::TempDir here, none;
  kvtest::ChildOptions options;
  options.working_directory = here.path();
  // A copy of the program, with no volume beside it, and no data directories.
  const std::string script = "XDG_DATA_HOME='" + none.path().string() + "' XDG_DATA_DIRS='" +
                             none.path().string() + "' exec '" +
                             kvtest::reachable_program("kvdemo").string() + "' --display none";
  const auto r = kvtest::run_child({"/bin/sh", "-c", script}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvdemo: no kvdemo.vol in " + here.path().string() +
                       ", nor in the directories kvdemo --help lists\n");
}

// A --dir that the user may not even reach is refused with the host's
// reason, not taken for a missing one.
TEST(FrontEnd, ADirBehindADirectoryItMayNotEnterGivesTheHostsReason) {
  namespace fs = std::filesystem;
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  kvtest::TempDir locked;
  fs::create_directories(locked / "inner");
  fs::permissions(locked.path(), fs::perms::owner_all);
  const std::string inner = (locked / "inner").string();
  const auto r = kvtest::run_child(
      {kvtest::reachable_program("kvdemo").string(), "--display", "none", "--dir", inner},
      kvtest::unprivileged());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kvdemo: --dir " + inner + ": Permission denied\n");
}

// Without --dir, a build tree plays from any directory: the volume lies
// beside the program that was run.
TEST(FrontEnd, TheVolumeBesideTheProgramIsFoundFromAnotherDirectory) {
  if (!std::filesystem::exists(std::filesystem::path(KV_BINARY_DIR) / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir elsewhere;
  kvtest::ChildOptions options;
  options.working_directory = elsewhere.path();
  const auto r = kvtest::run_child({kvtest::built_program("kvdemo").string(), "--display", "none",
                                    "--duration", "1", "--timeline"},
                                   options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" scene 1 face_scene\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace host
