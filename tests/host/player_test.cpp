// The player over a run: pause, step, speed and seeks, on a simulated
// viewer's clock; a seek shows exactly what a straight run shows.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <string>

#include "host/front_end.h"
#include "host/presentation_map.h"
#include "host_test_support.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "pc/profile.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

constexpr uint64_t MS = 1'000'000;
constexpr uint64_t S = 1'000 * MS;

size_t frame_hash(const pc::Frame& f) {
  std::string bytes(f.pixels.begin(), f.pixels.end());
  auto add = [&](const pc::Palette& p) {
    bytes.append(reinterpret_cast<const char*>(p.data()), sizeof(pc::Rgb) * p.size());
  };
  add(f.palette);
  for (const pc::Palette& p : f.palettes) add(p);
  bytes.append(reinterpret_cast<const char*>(f.row_palette.data()),
               f.row_palette.size() * sizeof(f.row_palette[0]));
  return std::hash<std::string>{}(bytes);
}

struct Shown {
  uint64_t time_ns;
  size_t hash;
  int64_t viewer_ns;
  bool operator==(const Shown& o) const { return time_ns == o.time_ns && hash == o.hash; }
};

// A viewer: keeps the frames shown and what the run looked like at each
// pump; after a number of frames shown it acts or presses a program key.
class Viewer : public Output {
 public:
  struct Step {
    size_t after_frames;  // since the previous step
    std::optional<PlayerAction> action;
    std::optional<pc::Key> key{};
  };
  Viewer(ViewerClock& clock, std::vector<Step> steps) : clock_(clock), steps_(std::move(steps)) {}

  void show(const pc::Frame& f) override {
    frames.push_back({f.time_ns, frame_hash(f), clock_.now_ns()});
    ++since_step_;
  }
  void pump_input(ViewerInput& input, uint64_t now_ns) override {
    pumps.push_back({clock_.now_ns(), now_ns});
    if (next_ < steps_.size() && since_step_ >= steps_[next_].after_frames) {
      const Step& s = steps_[next_++];
      since_step_ = 0;
      if (s.key) {
        input.program_key(*s.key);
        pressed.push_back({now_ns, *s.key});
      }
      if (s.action) {
        input.act(*s.action);
        step_starts.push_back(frames.size());
      }
    }
  }
  bool has_viewer() const override { return true; }

  std::vector<Shown> frames;
  std::vector<std::pair<int64_t, uint64_t>> pumps;  // viewer's clock, emulated time
  std::vector<ScriptedKey> pressed;
  std::vector<size_t> step_starts;  // index of the first frame after each action

 private:
  ViewerClock& clock_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  size_t since_step_ = 0;
};

struct PlayedRun {
  std::vector<Shown> frames;
  std::vector<ScriptedKey> pressed;
  std::vector<size_t> step_starts;
  std::string timeline;
  std::vector<std::pair<int64_t, uint64_t>> pumps;
};

PlayedRun play(const PowerOn& power_on, FrontEndSettings settings,
               std::vector<Viewer::Step> steps = {}, std::shared_future<PresentationMap> map = {}) {
  SimulatedClock clock;
  settings.realtime = true;
  settings.clock = &clock;
  FrontEnd front(std::move(settings));
  if (map.valid()) front.use_map(map);
  auto viewer = std::make_unique<Viewer>(clock, std::move(steps));
  Viewer& v = *viewer;
  front.add_output(std::move(viewer));
  front.run(power_on);
  std::string timeline;
  for (const pc::Mark& m : front.machine().timeline.marks())
    if (m.label != "start") timeline += pc::Timeline::format_line(m) + "\n";
  return {v.frames, v.pressed, v.step_starts, timeline, v.pumps};
}

PlayerAction seek_to(uint64_t ns) { return {PlayerCommand::SEEK_TO, int64_t(ns)}; }

uint64_t mark_time(const std::string& timeline, int scene) {
  const std::string label = " scene " + std::to_string(scene) + " ";
  const size_t at = timeline.find(label);
  const size_t line = timeline.rfind('\n', at);
  return uint64_t(std::stod(timeline.substr(line == std::string::npos ? 0 : line + 1)) * 1e9);
}

// The frames shown from index `from` on equal the straight run's from the frame at T.
void expect_frames_at(const std::vector<Shown>& seen, size_t from,
                      const std::vector<Shown>& straight, uint64_t t, const std::string& what) {
  const auto at = std::find_if(straight.begin(), straight.end(),
                               [t](const Shown& f) { return f.time_ns >= t; });
  ASSERT_NE(at, straight.end()) << what;
  const size_t n = std::min<size_t>(5, size_t(straight.end() - at));
  ASSERT_LE(from + n, seen.size()) << what;
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(seen[from + i], at[ptrdiff_t(i)])
        << what << ", frame " << i << " after the seek at " << seen[from + i].time_ns;
}

class PlayerOnThePresentation : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(KV_BINARY_DIR) / "kvdemo.vol"))
      GTEST_SKIP() << "kvdemo.vol is not built";
    power_on_.profile = pc::find_profile(GetParam());
    power_on_.c_drive = KV_BINARY_DIR;
  }
  PowerOn power_on_;
};

// Seeks forward, back, to the same time again, into every scene, with a
// scripted key and a key the viewer pressed: the frames after each equal a
// straight run's at that time with the keys pressed before it, and the run
// after the last seek ends with the straight run's timeline.
TEST_P(PlayerOnThePresentation, ASeekShowsWhatAStraightRunShows) {
  const ScriptedKey scripted{90 * S, pc::keys::SPACE};  // in scene 7 or 8: ends it early
  const Viewer::Step live_key{150, std::nullopt, pc::keys::ENTER};  // ends the face scene early
  // The straight run with the viewer's key: when it was pressed, and the scenes.
  const PlayedRun keyed = play(power_on_, {.keys = {scripted}}, {live_key});
  ASSERT_EQ(keyed.pressed.size(), 1u);
  const uint64_t pressed_at = keyed.pressed[0].at_ns;
  // The same run with that key scripted at its time.
  const PlayedRun replayed = play(power_on_, {.keys = {scripted, keyed.pressed[0]}});
  EXPECT_EQ(replayed.frames, keyed.frames);
  EXPECT_EQ(replayed.timeline, keyed.timeline);
  const PlayedRun unkeyed = play(power_on_, {.keys = {scripted}});

  // A time 1.3 s into each scene, in an order that goes forward and back.
  std::vector<std::pair<int, uint64_t>> targets;
  for (int scene : {3, 9, 5, 5, 2, 10, 4, 6, 8, 7})
    targets.push_back({scene, mark_time(keyed.timeline, scene) + 1300 * MS});
  // Before the viewer's key: it is dropped from then on.
  targets.push_back({1, pressed_at - 500 * MS});
  std::vector<Viewer::Step> steps = {live_key};
  for (const auto& [scene, t] : targets) steps.push_back({6, seek_to(t)});
  const PlayedRun seeking = play(power_on_, {.keys = {scripted}}, steps);

  ASSERT_EQ(seeking.step_starts.size(), targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto [scene, t] = targets[i];
    const bool key_kept = t > pressed_at;
    expect_frames_at(seeking.frames, seeking.step_starts[i],
                     key_kept ? keyed.frames : unkeyed.frames, t,
                     "seek " + std::to_string(i) + " into scene " + std::to_string(scene));
  }
  EXPECT_EQ(seeking.timeline, unkeyed.timeline);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PlayerOnThePresentation,
                         testing::Values("486dx2-66", "386dx-40"));

// A program of its own: 6 s of emulated time in 1 ms costs, noting
// whether a key ever waited and writing a line at 0 s and at 1 s.
struct Program {
  bool saw_key = false;
  PowerOn power_on(const std::filesystem::path& dir) {
    return {.c_drive = dir, .program = [this] {
              pc::Machine& m = pc::machine();
              pc::c_runtime::printf("begun\n");
              for (uint64_t t = 0; t < 6 * S; t += MS) {
                if (t == 1 * S) pc::c_runtime::printf("one second\n");
                m.cpu.spend_ns(MS);
                saw_key |= m.keyboard.waiting();
              }
              return uint16_t(1);
            }};
  }
};

// The emulated time at the last pump at or before viewer time t.
uint64_t emulated_at(const PlayedRun& run, int64_t t) {
  uint64_t e = 0;
  for (const auto& [viewer, emulated] : run.pumps)
    if (viewer <= t) e = emulated;
  return e;
}

TEST(Player, PauseHoldsEmulatedTimeAndSpeedScalesIt) {
  kvtest::TempDir dir;
  Program program;
  const PlayedRun run =
      play(program.power_on(dir.path()), {.actions = {{1 * S, {PlayerCommand::PAUSE}},
                                                      {2 * S, {PlayerCommand::PLAY}},
                                                      {3 * S, {PlayerCommand::SET_SPEED, 0, 2}},
                                                      {4 * S, {PlayerCommand::SET_SPEED, 0, 0.25}},
                                                      {5 * S, {PlayerCommand::FASTER}}}});
  const uint64_t retrace = S * 1000 / 70086 + 1;
  // Paused from 1 s to 2 s of the viewer's clock: still, while the pumps go on.
  const uint64_t paused_at = emulated_at(run, 1 * S + 50 * MS);
  EXPECT_EQ(emulated_at(run, 2 * S - 10 * MS), paused_at);
  EXPECT_GT(std::count_if(run.pumps.begin(), run.pumps.end(),
                          [&](const auto& p) { return p.second == paused_at; }),
            50);
  struct Stretch {
    int64_t from, to;
    double speed;
  } stretches[] = {{int64_t(2 * S), int64_t(3 * S), 1},
                   {int64_t(3 * S), int64_t(4 * S), 2},
                   {int64_t(4 * S), int64_t(5 * S), 0.25},
                   {int64_t(5 * S), int64_t(5 * S + 500 * MS), 0.5}};
  for (const Stretch& s : stretches) {
    const double emulated = double(emulated_at(run, s.to) - emulated_at(run, s.from));
    EXPECT_NEAR(emulated, double(s.to - s.from) * s.speed, 2.0 * double(retrace))
        << "at speed " << s.speed;
  }
  EXPECT_FALSE(program.saw_key);
}

TEST(Player, PausedStepsShowOneRetraceEach) {
  kvtest::TempDir dir;
  Program program;
  const PlayedRun run =
      play(program.power_on(dir.path()), {.paused = true,
                                          .actions = {{1 * S, {PlayerCommand::STEP}},
                                                      {2 * S, {PlayerCommand::STEP}},
                                                      {3 * S, {PlayerCommand::PLAY}}}});
  ASSERT_GE(run.frames.size(), 10u);
  // The first frame at once, one at each step, then on at the speed.
  EXPECT_LT(run.frames[0].viewer_ns, int64_t(20 * MS));
  // A retrace after the step: the paused frame stays one retrace, as any frame does.
  const int64_t retrace =
      int64_t(pc::vga_time_of_dot(pc::VGA_DOTS_PER_LINE * pc::VGA_LINES_PER_FRAME));
  EXPECT_EQ(run.frames[1].viewer_ns, int64_t(1 * S) + retrace);
  EXPECT_EQ(run.frames[2].viewer_ns, int64_t(2 * S) + retrace);
  EXPECT_GE(run.frames[3].viewer_ns, int64_t(3 * S));
  // One retrace apart, as late as the program's 1 ms costs make a retrace.
  for (size_t i = 1; i < 4; ++i)
    EXPECT_NEAR(double(run.frames[i].time_ns - run.frames[i - 1].time_ns), 1e9 / 70.086, 1e6) << i;
}

// Whatever the viewer does, the program sees no key waiting.
TEST(Player, ActionsNeverReachTheProgram) {
  const PlayerCommand all[] = {
      PlayerCommand::TOGGLE_PAUSE, PlayerCommand::TOGGLE_PAUSE, PlayerCommand::STEP,
      PlayerCommand::PLAY,         PlayerCommand::SEEK_BY,      PlayerCommand::PREVIOUS_SCENE,
      PlayerCommand::NEXT_SCENE,   PlayerCommand::SLOWER,       PlayerCommand::FASTER,
      PlayerCommand::NORMAL_SPEED, PlayerCommand::SCREENSHOT,   PlayerCommand::TOGGLE_OVERLAY,
      PlayerCommand::TOGGLE_HELP,  PlayerCommand::RESTART,      PlayerCommand::PAUSE,
      PlayerCommand::PLAY};
  std::vector<ScriptedAction> actions;
  int64_t at = 0;
  for (PlayerCommand c : all)
    actions.push_back(
        {uint64_t(at += 200 * MS), {c, c == PlayerCommand::SEEK_BY ? -int64_t(S) : 0}});
  kvtest::TempDir dir;
  Program program;
  const PlayedRun run = play(program.power_on(dir.path()), {.actions = actions});
  EXPECT_FALSE(program.saw_key);
  EXPECT_FALSE(run.frames.empty());
}

// A seek back runs the program again; its text is written once.
TEST(Player, TheProgramsTextIsWrittenOnceAcrossSeeksBack) {
  kvtest::TempDir dir;
  Program program;
  testing::internal::CaptureStdout();
  const PlayedRun run = play(
      program.power_on(dir.path()),
      {.actions = {{2 * S, seek_to(500 * MS)}, {3 * S, seek_to(1200 * MS)}, {4 * S, seek_to(0)}}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "begun\none second\n");
  // Each seek showed the frame at its time next.
  ASSERT_GE(run.frames.size(), 3u);
  size_t backwards = 0;
  for (size_t i = 1; i < run.frames.size(); ++i)
    backwards += run.frames[i].time_ns < run.frames[i - 1].time_ns;
  EXPECT_EQ(backwards, 3u);
}

// Against the program: a start time shows the straight run's frame there
// first, and a time past the end is refused with one line.
TEST(Player, StartAtATime) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir out;
  const auto r = hosttest::run_kvdemo({"--start-at", "0:20.5", "--duration", "0.05", "--frames",
                                       (out / "f").string(), "--dir", volume_dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = hosttest::reference_frames(volume_dir, 21 * S);
  const auto at = std::find_if(frames.begin(), frames.end(),
                               [](const auto& f) { return f.time_ns >= 20'500 * MS; });
  ASSERT_NE(at, frames.end());
  hosttest::expect_png_is_frame(out / "f" / "000000.png", *at);

  const auto late = hosttest::run_kvdemo(
      {"--start-at", "500.0", "--display", "none", "--dir", volume_dir.string()});
  EXPECT_EQ(late.status, 2);
  EXPECT_TRUE(late.err.starts_with(
      "kvdemo: --start-at 500.000: past the end of the presentation, which ends at "))
      << late.err;
  EXPECT_EQ(std::count(late.err.begin(), late.err.end(), '\n'), 1) << late.err;
}

// Without a display the viewer's clock is simulated: a scripted pause adds
// no frame, each step one, a seek back shows the run from there again; the
// frames are those shown, in the order shown.
TEST(Player, ScriptedActionsGiveTheFramesAsShown) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir out;
  // In the dot objects, where every frame differs from the one before.
  const auto r = hosttest::run_kvdemo({"--display", "none", "--start-at", "20.0", "--frames",
                                       (out / "f").string(), "--keys",
                                       "0.3:pause,0.6:step,0.9:step,1.2:play,1.4:seek=20.1",
                                       "--duration", "0.8", "--dir", volume_dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = hosttest::reference_frames(volume_dir, 21 * S);
  const auto first_after = [&](uint64_t t) {
    return size_t(
        std::find_if(frames.begin(), frames.end(), [t](const auto& f) { return f.time_ns >= t; }) -
        frames.begin());
  };
  std::vector<std::vector<uint8_t>> files;
  char name[32];
  for (size_t n = 0;; ++n) {
    std::snprintf(name, sizeof name, "%06zu.png", n);
    if (!std::filesystem::exists(out / "f" / name)) break;
    files.push_back(hosttest::read_png(out / "f" / name).pixels);
  }
  // 0.8 s played (the steps' retraces are played too), at 70 frames a second.
  EXPECT_NEAR(double(files.size()), 0.8 * 70.086, 2);
  // The straight run's frames, one each (a pause repeats none, a step adds
  // one), up to the seek: 0.3 s, two steps, 0.2 s; then the straight run's
  // from 20.1 s on.
  const size_t start = first_after(20 * S);
  size_t seek = 0;
  while (seek < files.size() && files[seek] == hosttest::frame_rgb(frames[start + seek])) ++seek;
  EXPECT_NEAR(double(seek), 0.5 * 70.086 + 2, 3);
  const size_t from = first_after(20'100 * MS);
  ASSERT_LT(seek, files.size());
  for (size_t n = seek; n < files.size(); ++n)
    EXPECT_TRUE(files[n] == hosttest::frame_rgb(frames[from + n - seek]))
        << "frame " << n << " after the seek at " << seek;
}

// Next scene shows the next scene's first picture of its own; previous,
// soon after, the start of the scene before; each as the straight run shows it.
TEST_P(PlayerOnThePresentation, NextAndPreviousScene) {
  const PlayedRun straight = play(power_on_, {});
  const PlayedRun jumping = play(power_on_, {},
                                 {{10, PlayerAction{PlayerCommand::NEXT_SCENE}},
                                  {10, PlayerAction{PlayerCommand::NEXT_SCENE}},
                                  {10, PlayerAction{PlayerCommand::PREVIOUS_SCENE}}});
  ASSERT_EQ(jumping.step_starts.size(), 3u);
  // From before the first scene's mark: to scene 1, to scene 2, back to scene 1.
  for (const auto& [step, scene] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
    const Shown& first = jumping.frames[jumping.step_starts[size_t(step)]];
    const uint64_t mark = mark_time(straight.timeline, scene);
    EXPECT_GT(first.time_ns, mark) << "step " << step;
    EXPECT_LT(first.time_ns, mark_time(straight.timeline, scene + 1)) << "step " << step;
    expect_frames_at(jumping.frames, jumping.step_starts[size_t(step)], straight.frames,
                     first.time_ns, "step " + std::to_string(step));
  }
}

// The copies of the machine a seek resumes from hold the run that led to
// them: a key pressed after a seek back ends those of the run before (taken
// later than the key), a seek back to before that key ends those taken
// after it; a seek then shows what a straight run with the keys shows.
TEST_P(PlayerOnThePresentation, CheckpointsFollowTheKeysOfTheRun) {
  const PlayedRun unkeyed = play(power_on_, {});
  const auto into = [&](int scene, uint64_t ms) {
    return mark_time(unkeyed.timeline, scene) + ms * MS;
  };
  const std::vector<Viewer::Step> steps = {
      {6, seek_to(into(6, 1300))},         {6, seek_to(into(2, 1300))},
      {30, std::nullopt, pc::keys::ENTER},  // ends scene 2 early
      {6, seek_to(into(5, 1300))},          // past where the old scene 5 began
      {6, seek_to(into(2, 500))},           // before the key: it is dropped
      {6, seek_to(into(5, 1300))}};
  const PlayedRun seeking = play(power_on_, {}, steps);
  ASSERT_EQ(seeking.pressed.size(), 1u);
  ASSERT_EQ(seeking.step_starts.size(), 5u);
  const PlayedRun keyed = play(power_on_, {.keys = {seeking.pressed[0]}});
  ASSERT_NE(keyed.timeline, unkeyed.timeline);
  expect_frames_at(seeking.frames, seeking.step_starts[2], keyed.frames, into(5, 1300),
                   "ahead after the key");
  expect_frames_at(seeking.frames, seeking.step_starts[3], unkeyed.frames, into(2, 500),
                   "back before the key");
  expect_frames_at(seeking.frames, seeking.step_starts[4], unkeyed.frames, into(5, 1300),
                   "ahead again without it");
  EXPECT_EQ(seeking.timeline, unkeyed.timeline);
}

// A seek ahead resumes from the map's copies of the machine only while no
// key of the viewer lies before them.
TEST_P(PlayerOnThePresentation, ASeekAheadFromTheMapHoldsTheViewersKeys) {
  const std::shared_future<PresentationMap> map =
      std::async(std::launch::deferred, map_presentation, power_on_, std::vector<ScriptedKey>{})
          .share();
  ASSERT_EQ(map.get().checkpoints.size(), 10u);
  const PlayedRun unkeyed = play(power_on_, {});
  const uint64_t t = mark_time(unkeyed.timeline, 7) + 2100 * MS;
  const PlayedRun ahead = play(power_on_, {}, {{80, seek_to(t)}}, map);
  expect_frames_at(ahead.frames, ahead.step_starts.at(0), unkeyed.frames, t, "without a key");

  // A key in the face scene ends it early: every copy of the map comes later.
  const PlayedRun keyed_ahead =
      play(power_on_, {}, {{100, std::nullopt, pc::keys::ENTER}, {6, seek_to(t)}}, map);
  ASSERT_EQ(keyed_ahead.pressed.size(), 1u);
  const PlayedRun keyed = play(power_on_, {.keys = {keyed_ahead.pressed[0]}});
  expect_frames_at(keyed_ahead.frames, keyed_ahead.step_starts.at(0), keyed.frames, t,
                   "after a key");
  EXPECT_EQ(keyed_ahead.timeline, keyed.timeline);
}

}  // namespace
}  // namespace host
