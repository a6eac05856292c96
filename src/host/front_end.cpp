#include "host/front_end.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "demo/run_demo.h"
#include "host/interrupts.h"
#include "host/presentation_map.h"
#include "pc/machine.h"
#include "pc/standard_output.h"
#include "scenes/scene_table.h"

namespace host {

namespace {

const uint64_t RETRACE_NS = pc::vga_frame_ns();
constexpr int64_t PAUSE_POLL_NS = 10'000'000;
constexpr int64_t FAR_BEHIND_NS = 250'000'000;  // then pacing counts afresh
// "Previous scene" this far into a scene goes to its start, as a player's
// previous chapter does; sooner, to the scene before.
constexpr uint64_t SCENE_BACK_GRACE_NS = 2'000'000'000;
// A forward seek resumes from a checkpoint this far ahead or more; nearer,
// running there costs less than the copy.
constexpr uint64_t FORWARD_RESUME_NS = 1'000'000'000;
constexpr int SCENE_COUNT = int(std::tuple_size_v<demo::SceneTable>);

void note(std::vector<uint64_t>& times, int scene, uint64_t ns) {
  if (times.size() < size_t(scene)) times.resize(size_t(scene), pc::NEVER);
  if (times[size_t(scene) - 1] == pc::NEVER) times[size_t(scene) - 1] = ns;
}

uint64_t time_of(const std::vector<uint64_t>& times, int scene) {
  return scene >= 1 && times.size() >= size_t(scene) ? times[size_t(scene) - 1] : pc::NEVER;
}

}  // namespace

int scene_of_mark(std::string_view label, std::string_view& rest) {
  constexpr std::string_view PREFIX = "scene ";
  if (!label.starts_with(PREFIX)) return 0;
  label.remove_prefix(PREFIX.size());
  int n = 0;
  const auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), n);
  if (ec != std::errc() || end == label.data() + label.size() || *end != ' ') return 0;
  rest = label.substr(size_t(end - label.data()) + 1);
  return n;
}

FrontEnd::FrontEnd(FrontEndSettings settings)
    : settings_(std::move(settings)), clock_(settings_.clock ? settings_.clock : &wall_clock_) {
  speed_ = settings_.speed;
  paused_ = settings_.paused;
  actions_ = settings_.actions;
  std::stable_sort(
      actions_.begin(), actions_.end(),
      [](const ScriptedAction& a, const ScriptedAction& b) { return a.at_ns > b.at_ns; });
  if (settings_.start_at > 0) seek_ = SeekTarget{.scene = settings_.start_at};
  else if (settings_.start_at_ns) seek_ = SeekTarget{.ns = *settings_.start_at_ns};
}

FrontEnd::~FrontEnd() = default;

uint16_t FrontEnd::run(const PowerOn& power_on) {
  viewer_acts_ = !actions_.empty() || std::any_of(outputs_.begin(), outputs_.end(),
                                                  [](const auto& o) { return o->has_viewer(); });
  keeps_checkpoints_ = viewer_acts_ && !power_on.program;
  while (true) {
    machine_ = nullptr;
    owned_machine_.reset();
    if (restart_) seek_ = std::exchange(restart_, std::nullopt);
    const Checkpoint* from = std::exchange(resume_from_, nullptr);
    owned_machine_ =
        from ? checkpoints_.resume(*from, this)
             : build_machine(
                   {.profile = power_on.profile, .c_drive = power_on.c_drive, .host = this});
    attach(*owned_machine_, from);
    try {
      if (from) return demo::resume_demo(scenes::scene_table());
      machine_->mark("start");
      return power_on.program ? power_on.program() : demo::run_demo(scenes::scene_table());
    } catch (const Restart&) {
      // A seek back: the abandoned machine goes with everything the program held on it.
    }
  }
}

void FrontEnd::attach(pc::Machine& machine, const Checkpoint* resumed) {
  machine_ = &machine;
  restarting_ = false;
  // A resumed machine's marks are those of the run that led to it.
  marks_seen_ = resumed ? 0 : machine.timeline.marks().size();
  scene_starts_.clear();
  scene_ends_.clear();
  scene_ = 0;
  scene_name_.clear();
  text_seen_ = resumed ? resumed->text_seen : 0;
  // A checkpoint's keyboard holds the scripted keys and the viewer's it took.
  if (!resumed)
    for (const ScriptedKey& k : settings_.keys) machine.keyboard.press(k.key, k.at_ns);
  for (size_t i = resumed ? resumed->viewer_keys : 0; i < viewer_keys_.size(); ++i)
    machine.keyboard.press(viewer_keys_[i].key, viewer_keys_[i].at_ns);
  if (!seek_ && !showing_) start_output(machine.clock.now());
  restart_pacing();
  // As the front end would have wanted it at the last retrace.
  if (resumed) machine.vga.set_composing(follows_frames());
}

void FrontEnd::checkpoint() {
  if (!keeps_checkpoints_ || restarting_ || !machine_) return;
  read_marks();
  checkpoints_.take(*machine_, scene_ + 1, viewer_keys_.size(), text_seen_);
}

void FrontEnd::read_marks() const {
  if (!machine_) return;
  const auto& marks = machine_->timeline.marks();
  for (; marks_seen_ < marks.size(); ++marks_seen_) {
    const pc::Mark& m = marks[marks_seen_];
    std::string_view rest;
    const int scene = scene_of_mark(m.label, rest);
    if (scene < 1) continue;
    if (rest == "done") {
      // Only an end after the start counts.
      if (time_of(scene_starts_, scene) != pc::NEVER) note(scene_ends_, scene, m.ns);
      continue;
    }
    note(scene_starts_, scene, m.ns);
    scene_ = scene;
    scene_name_ = rest;
  }
}

bool FrontEnd::reached(const SeekTarget& target, uint64_t now_ns) const {
  if (target.scene == 0) return now_ns >= target.ns;
  read_marks();
  // The scene's own pictures begin with its mode set: the screen before
  // holds the scene before's last picture.
  const uint64_t mark = time_of(scene_starts_, target.scene);
  return mark != pc::NEVER && machine_->vga.mode_set_ns() >= mark;
}

bool FrontEnd::wants_frames() const {
  if (outputs_.empty() || !frame_wanted_ || restarting_ || !machine_) return false;
  if (seek_) return reached(*seek_, machine_->clock.now());
  return showing_;
}

bool FrontEnd::follows_frames() const {
  frame_wanted_ = std::any_of(outputs_.begin(), outputs_.end(),
                              [](const auto& o) { return o->wants_next_frame(); });
  if (settings_.whole_frames) return false;
  // Towards a time, only the frames that may be its frame are composed; a
  // scene's mark can come at any moment.
  if (frame_wanted_ && seek_ && seek_->scene == 0) {
    const uint64_t now = machine_ ? machine_->clock.now() : 0;
    return now + 2 * RETRACE_NS >= seek_->ns;
  }
  return frame_wanted_;
}

void FrontEnd::start_output(uint64_t at_ns) {
  showing_ = true;
  output_start_ns_ = at_ns;
  stretch_start_ns_ = at_ns;
}

void FrontEnd::arrive(uint64_t frame_ns) {
  const SeekTarget target = *std::exchange(seek_, std::nullopt);
  if (!showing_) {
    start_output(target.scene ? time_of(scene_starts_, target.scene) : target.ns);
  } else {
    played_before_ns_ += last_frame_ns_.value_or(stretch_start_ns_) - stretch_start_ns_;
    stretch_start_ns_ = frame_ns;
  }
  restart_pacing();
}

void FrontEnd::follow(uint64_t now_ns) {
  if (const int signal = interrupt_signal(); signal && !interrupted_) {
    interrupted_ = signal;
    interrupted_at_ns_ = now_ns;
    stop();
  }
  if (!showing_ && seek_ && seek_->scene && settings_.start_at == seek_->scene) {
    // The start scene ended before this retrace: it showed nothing of its
    // own, whatever scene plays now (one rule for every scene).
    read_marks();
    if (time_of(scene_ends_, seek_->scene) != pc::NEVER) stop();
  }
  if (showing_ && !seek_ && settings_.duration_ns && now_ns >= stretch_start_ns_ &&
      played_before_ns_ + (now_ns - stretch_start_ns_) >= *settings_.duration_ns)
    stop();
}

void FrontEnd::present(const pc::Frame& frame) {
  if (restarting_) return;
  follow(frame.time_ns);
  if (seek_) {
    if (!reached(*seek_, frame.time_ns)) return;
    arrive(frame.time_ns);
  }
  if (!showing_) return;
  last_frame_ns_ = frame.time_ns;
  if (screenshot_ && viewer_acts_) shown_.assign(frame);
  for (auto& output : outputs_) output->show(frame);
}

void FrontEnd::pump_input(pc::Keyboard&, uint64_t now_ns) {
  if (restarting_) return;
  follow(now_ns);
  // Reached with no frame asked for at this retrace (no output, or none
  // wanted this one): output goes on from here, the next frame wanted shows.
  if (seek_ && reached(*seek_, now_ns)) arrive(now_ns);
  // Also before output starts: the window stays responsive and can be closed.
  take_input(now_ns);
  if (!showing_ || seek_) return;
  hold_while_paused(now_ns);
  if (!seek_) pace(now_ns);
}

void FrontEnd::take_input(uint64_t now_ns) {
  const PlayerStatus s = status();
  for (auto& output : outputs_) {
    output->player_status(s);
    output->pump_input(*this, now_ns);
    if (output->closed()) stop();
  }
  while (!actions_.empty() && int64_t(actions_.back().at_ns) <= clock_->now_ns()) {
    pending_actions_.push_back(actions_.back().action);
    actions_.pop_back();
  }
  // Applied once every output has taken its input: a seek back leaves from here.
  while (!pending_actions_.empty()) {
    const PlayerAction action = pending_actions_.front();
    pending_actions_.erase(pending_actions_.begin());
    apply(action);
  }
}

void FrontEnd::hold_while_paused(uint64_t now_ns) {
  if (!paused_ || step_) {
    step_ = false;
    return;
  }
  const bool viewer =
      std::any_of(outputs_.begin(), outputs_.end(), [](const auto& o) { return o->has_viewer(); });
  while (paused_ && !step_ && !seek_) {
    // Nothing could resume it.
    if (!viewer && actions_.empty()) stop();
    int64_t wake = clock_->now_ns() + PAUSE_POLL_NS;
    if (!actions_.empty()) wake = std::min(wake, int64_t(actions_.back().at_ns));
    clock_->sleep_until(wake);
    follow(now_ns);
    take_input(now_ns);
  }
  step_ = false;
  restart_pacing();
}

void FrontEnd::pace(uint64_t now_ns) {
  if (!settings_.realtime) return;
  const int64_t viewer = clock_->now_ns();
  const int64_t due = anchor_viewer_ns_ + int64_t(double(now_ns - anchor_emulated_ns_) / speed_);
  // Afresh (after a pause, a seek, a change of speed, or far behind when
  // the host was stopped or too slow): the frame just shown stays a retrace.
  if (!anchored_ || now_ns < anchor_emulated_ns_ || due - viewer < -FAR_BEHIND_NS) {
    anchored_ = true;
    anchor_emulated_ns_ = now_ns;
    anchor_viewer_ns_ = viewer + int64_t(double(RETRACE_NS) / speed_);
    clock_->sleep_until(anchor_viewer_ns_);
    return;
  }
  if (due > viewer) clock_->sleep_until(due);
}

void FrontEnd::program_key(pc::Key key) {
  if (!machine_ || restarting_) return;
  const uint64_t now = machine_->clock.now();
  machine_->keyboard.press(key, now);
  viewer_keys_.push_back({now, key});
  checkpoints_.viewer_key_pressed(now);
}

uint64_t FrontEnd::position_ns() const {
  if (last_frame_ns_) return *last_frame_ns_;
  return machine_ ? machine_->clock.now() : 0;
}

void FrontEnd::apply(const PlayerAction& action) {
  if (!machine_ || restarting_) return;
  read_marks();
  switch (action.command) {
    case PlayerCommand::TOGGLE_PAUSE: paused_ = !paused_; break;
    case PlayerCommand::PAUSE: paused_ = true; break;
    case PlayerCommand::PLAY: paused_ = false; break;
    case PlayerCommand::STEP:
      if (paused_) step_ = true;
      paused_ = true;
      break;
    case PlayerCommand::SEEK_TO: seek({.ns = uint64_t(std::max<int64_t>(0, action.ns))}); break;
    case PlayerCommand::SEEK_BY:
      seek({.ns = uint64_t(std::max<int64_t>(0, int64_t(position_ns()) + action.ns))});
      break;
    case PlayerCommand::PREVIOUS_SCENE: {
      const uint64_t start = time_of(scene_starts_, scene_);
      if (scene_ == 0) seek({.ns = 0});
      else if (scene_ == 1 || (start != pc::NEVER && position_ns() > start + SCENE_BACK_GRACE_NS))
        seek({.scene = scene_});
      else seek({.scene = scene_ - 1});
      break;
    }
    case PlayerCommand::NEXT_SCENE:
      if (scene_ < SCENE_COUNT) seek({.scene = scene_ + 1});
      break;
    case PlayerCommand::RESTART: seek({.ns = 0}); break;
    case PlayerCommand::SLOWER: speed_ = slower_speed(speed_); break;
    case PlayerCommand::FASTER: speed_ = faster_speed(speed_); break;
    case PlayerCommand::NORMAL_SPEED: speed_ = 1; break;
    case PlayerCommand::SET_SPEED:
      speed_ = std::clamp(action.speed, SLOWEST_SPEED, FASTEST_SPEED);
      break;
    case PlayerCommand::SCREENSHOT:
      if (screenshot_ && !shown_.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "scene%02d-%s-%s", scene_, scene_name_.c_str(),
                      format_seconds(shown_.view().time_ns).c_str());
        screenshot_(shown_.view(), name);
      }
      break;
    case PlayerCommand::TOGGLE_OVERLAY: overlay_ = !overlay_; break;
    case PlayerCommand::TOGGLE_HELP: help_ = !help_; break;
  }
  restart_pacing();
}

void FrontEnd::seek(SeekTarget target) {
  step_ = false;
  const uint64_t now = machine_->clock.now();
  const uint64_t scene_start = target.scene ? time_of(scene_starts_, target.scene) : pc::NEVER;
  const bool forward = target.scene ? scene_start == pc::NEVER : target.ns > now;
  if (forward) {
    resume_from_ = resume_point(target);
    // Only a checkpoint well ahead saves running there.
    if (!resume_from_ || resume_from_->ns < now + FORWARD_RESUME_NS) {
      resume_from_ = nullptr;
      seek_ = target;
      return;
    }
  } else {
    // The run with the keys pressed before the target.
    const uint64_t cut = target.scene ? scene_start : target.ns;
    std::erase_if(viewer_keys_, [cut](const ScriptedKey& k) { return k.at_ns >= cut; });
    checkpoints_.viewer_keys_cut(viewer_keys_.size());
    resume_from_ = resume_point(target);
  }
  restart_ = target;
  seek_.reset();
  restarting_ = true;
  throw Restart{};
}

const Checkpoint* FrontEnd::resume_point(const SeekTarget& target) {
  if (!keeps_checkpoints_) return nullptr;
  if (!map_checkpoints_taken_ && map_.valid() &&
      map_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    map_checkpoints_taken_ = true;
    checkpoints_.add_from(map_.get().checkpoints,
                          viewer_keys_.empty() ? pc::NEVER : viewer_keys_.front().at_ns);
  }
  return target.scene ? checkpoints_.before_scene(target.scene)
                      : checkpoints_.before_time(target.ns);
}

PlayerStatus FrontEnd::status() const {
  read_marks();
  uint64_t length = 0;
  status_starts_ = scene_starts_;
  if (map_.valid() && map_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    const PresentationMap& map = map_.get();
    length = map.length_ns;
    if (status_starts_.size() < map.scene_starts.size())
      status_starts_.resize(map.scene_starts.size(), pc::NEVER);
    for (size_t i = 0; i < map.scene_starts.size(); ++i)
      if (status_starts_[i] == pc::NEVER) status_starts_[i] = map.scene_starts[i];
  }
  return {.position_ns = position_ns(),
          .length_ns = length,
          .scene = scene_,
          .scene_name = scene_name_,
          .scene_starts = status_starts_,
          .speed = speed_,
          .paused = paused_,
          .seeking = bool(seek_),
          .overlay = overlay_,
          .help = help_};
}

void FrontEnd::write_stdout(std::string_view text) {
  if (text.empty() || restarting_) return;
  // A run replayed after a seek back writes the same text again: only what
  // goes beyond the most any run has written is new.
  const uint64_t start = text_seen_;
  text_seen_ += text.size();
  if (text_seen_ <= text_written_) return;
  if (start < text_written_) text.remove_prefix(size_t(text_written_ - start));
  text_written_ = text_seen_;
  last_char_ = text.back();
  if (settings_.defer_stdout) {
    deferred_ += text;
    return;
  }
  write_out(text);
}

void FrontEnd::write_out(std::string_view text) {
  errno = 0;
  if ((std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
       std::fflush(stdout) != 0) &&
      !stdout_error_)
    stdout_error_ = errno ? errno : EIO;
}

int FrontEnd::finish() {
  if (finished_) return finish_status_;
  finished_ = true;
  int status = 0;
  if (machine_) machine_->mark("exit");
  for (auto& output : outputs_) {
    std::string error;
    if (!output->finish(error)) {
      std::fprintf(stderr, "kvdemo: %s\n", error.c_str());
      status = 1;
    }
  }
  // A signal after the run, while the window held the last screen.
  if (!interrupted_ && interrupt_signal()) {
    interrupted_ = interrupt_signal();
    interrupted_at_ns_ = machine_ ? machine_->clock.now() : 0;
  }
  read_marks();
  if (interrupted_) {
    std::fprintf(stderr, "kvdemo: stopped by %s at %s s of emulated time%s\n",
                 interrupted_ == SIGINT ? "SIGINT" : "SIGTERM",
                 format_seconds(interrupted_at_ns_).c_str(),
                 outputs_.empty() ? "" : "; the outputs hold every frame up to there");
  } else if (!showing_ && settings_.start_at > 0) {
    // A scene that returns at once has its mark, but no retrace came while it ran.
    std::fprintf(stderr,
                 time_of(scene_starts_, settings_.start_at) != pc::NEVER
                     ? "kvdemo: scene %d ended before it showed a frame\n"
                     : "kvdemo: scene %d never started, so nothing was shown\n",
                 settings_.start_at);
    status = 1;
  } else if (!showing_ && settings_.start_at_ns) {
    std::fprintf(stderr,
                 "kvdemo: --start-at %s: past the end of the presentation, which ends at %s s\n",
                 format_seconds(*settings_.start_at_ns).c_str(),
                 format_seconds(machine_ ? machine_->clock.now() : 0).c_str());
    status = 2;
  }
  write_out(deferred_);
  if (settings_.timeline && machine_) {
    if (last_char_ != '\n') write_out("\n");
    write_out(machine_->timeline.format());
  }
  // The text is the run's result too: a full disk or a closed pipe fails it.
  if (stdout_error_) {
    std::fprintf(stderr, "kvdemo: cannot write the standard output: %s\n",
                 std::strerror(stdout_error_));
    status = 1;
  }
  if (machine_)
    for (const std::string& fault : machine_->faults.messages())
      std::fprintf(stderr, "kvdemo: machine fault: %s\n", fault.c_str());
  if (interrupted_) status = 128 + interrupted_;
  finish_status_ = status;
  return status;
}

void FrontEnd::stop() {
  const int status = pc::finish_standard_output("kvdemo", finish());
  std::fflush(nullptr);
  // exit does not unwind the stack, so the outputs have to be finished before it.
  std::exit(status);
}

}  // namespace host
