/*
 * Keeps one terminal line current: frames set the emulated time done, status calls set the scene
 * text, and finish writes the last state and a newline. Emulated and wall time both count from the
 * first frame shown, so output that starts late in a run still begins at 0.
 */
#include "host/progress_line.h"

namespace host {

namespace {
constexpr auto REWRITE_PERIOD = std::chrono::milliseconds(200);
}  // namespace

std::string ProgressLine::line(uint64_t done_ns, double wall_s) const {
  char text[160];
  int n = std::snprintf(text, sizeof text, "recording: %.1f s", double(done_ns) / 1e9);
  if (length_ns_)
    n += std::snprintf(text + n, sizeof text - size_t(n), " of %.1f s", double(*length_ns_) / 1e9);
  std::string out(text, size_t(n));
  if (!scene_.empty()) out += ", " + scene_;
  // Guards the division below. 30 emulated seconds done in 2 s of wall time read as "15 x real
  // time".
  if (wall_s > 0) {
    std::snprintf(text, sizeof text, ", %.0f x real time", double(done_ns) / 1e9 / wall_s);
    out += text;
  }
  return out;
}

void ProgressLine::player_status(const PlayerStatus& status) {
  scene_ = status.scene
               ? "scene " + std::to_string(status.scene) + " " + std::string(status.scene_name)
               : "";
}

void ProgressLine::write(uint64_t done_ns) {
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Back to the start of the line, the line, and the rest of the old one cleared.
  std::fprintf(out_, "\r%s\x1b[K", line(done_ns, wall_s).c_str());
  std::fflush(out_);
}

void ProgressLine::show(const pc::Frame& frame) {
  const auto now = std::chrono::steady_clock::now();
  if (!first_ns_) {
    first_ns_ = frame.time_ns;
    started_ = written_ = now;
  }
  last_ns_ = frame.time_ns - *first_ns_;
  // last_ns_ is already up to date here, so finish can still show the time of a frame skipped by
  // this return.
  if (now - written_ < REWRITE_PERIOD) return;
  written_ = now;
  write(last_ns_);
}

bool ProgressLine::finish(std::string&) {
  if (first_ns_) {
    write(last_ns_);
    std::fputc('\n', out_);
    std::fflush(out_);
    first_ns_.reset();
  }
  return true;
}

}  // namespace host
