#include "host/front_end.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/interrupts.h"
#include "host/option_values.h"
#include "pc/machine.h"
#include "pc/standard_output.h"

namespace host {

void FrontEnd::attach(pc::Machine& machine) {
  machine_ = &machine;
  if (settings_.start_at > 0) {
    start_prefix_ = "scene " + std::to_string(settings_.start_at) + " ";
    marks_seen_ = machine.timeline.marks().size();
  } else {
    start_output(machine.clock.now());
  }
}

bool FrontEnd::watch_marks() const {
  if (start_scene_done_ || !machine_ || start_prefix_.empty()) return bool(start_mark_ns_);
  const auto& marks = machine_->timeline.marks();
  for (; marks_seen_ < marks.size(); ++marks_seen_) {
    const pc::Mark& m = marks[marks_seen_];
    if (!m.label.starts_with(start_prefix_)) continue;
    const bool done = m.label == start_prefix_ + "done";
    if (!done && !start_mark_ns_) start_mark_ns_ = m.ns;
    if (done && start_mark_ns_) start_scene_done_ = true;
  }
  return bool(start_mark_ns_);
}

void FrontEnd::start_output(uint64_t at_ns) {
  showing_ = true;
  output_start_ns_ = at_ns;
  if (settings_.realtime && machine_ && !machine_->realtime()) machine_->set_realtime(true);
}

bool FrontEnd::wants_frames() const { return !outputs_.empty() && frame_wanted_ && (showing_ || watch_marks()); }

bool FrontEnd::follows_frames() const {
  frame_wanted_ = std::any_of(outputs_.begin(), outputs_.end(), [](const auto& o) { return o->wants_next_frame(); });
  return frame_wanted_ && !settings_.whole_frames;
}

void FrontEnd::follow(uint64_t now_ns) {
  if (const int signal = interrupt_signal(); signal && !interrupted_) {
    interrupted_ = signal;
    interrupted_at_ns_ = now_ns;
    stop();
  }
  if (!showing_ && watch_marks()) {
    // The start scene ended before this retrace: it showed nothing of its
    // own, whatever scene plays now (one rule for every scene).
    if (start_scene_done_) stop();
    start_output(*start_mark_ns_);
  }
  if (showing_ && settings_.duration_ns && now_ns >= output_start_ns_ + *settings_.duration_ns) stop();
}

void FrontEnd::present(const pc::Frame& frame) {
  follow(frame.time_ns);
  if (!showing_) return;
  for (auto& output : outputs_) output->show(frame);
}

void FrontEnd::pump_input(pc::Keyboard& keyboard, uint64_t now_ns) {
  follow(now_ns);
  // Also before output starts: the window stays responsive and can be closed.
  for (auto& output : outputs_) {
    output->pump_input(keyboard, now_ns);
    if (output->closed()) stop();
  }
}

void FrontEnd::write_stdout(std::string_view text) {
  if (text.empty()) return;
  last_char_ = text.back();
  if (settings_.defer_stdout) {
    deferred_ += text;
    return;
  }
  write_out(text);
}

void FrontEnd::write_out(std::string_view text) {
  errno = 0;
  if ((std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) && !stdout_error_)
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
  if (interrupted_) {
    std::fprintf(stderr, "kvdemo: stopped by %s at %s s of emulated time%s\n",
                 interrupted_ == SIGINT ? "SIGINT" : "SIGTERM",
                 format_seconds(interrupted_at_ns_).c_str(),
                 outputs_.empty() ? "" : "; the outputs hold every frame up to there");
  } else if (!showing_) {
    // A scene that returns at once has its mark, but no retrace came while it ran.
    std::fprintf(stderr, watch_marks() ? "kvdemo: scene %d ended before it showed a frame\n"
                                       : "kvdemo: scene %d never started, so nothing was shown\n",
                 settings_.start_at);
    status = 1;
  }
  write_out(deferred_);
  if (settings_.timeline && machine_) {
    if (last_char_ != '\n') write_out("\n");
    write_out(machine_->timeline.format());
  }
  // The text is the run's result too: a full disk or a closed pipe fails it.
  if (stdout_error_) {
    std::fprintf(stderr, "kvdemo: cannot write the standard output: %s\n", std::strerror(stdout_error_));
    status = 1;
  }
  if (machine_)
    for (const std::string& fault : machine_->faults.messages()) std::fprintf(stderr, "kvdemo: machine fault: %s\n", fault.c_str());
  if (interrupted_) status = 128 + interrupted_;
  finish_status_ = status;
  return status;
}

void FrontEnd::stop() {
  const int status = pc::finish_standard_output("kvdemo", finish());
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace host
