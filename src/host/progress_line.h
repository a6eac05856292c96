// A recording's progress on standard error, when that is a terminal: one
// line, rewritten at most five times a wall-clock second, with the emulated
// seconds done (of the run's length, when --duration gives it), the scene
// that is playing and the speed against real time. It stays as the run's
// summary when the run ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "host/output.h"

namespace host {

class ProgressLine : public Output {
 public:
  ProgressLine(std::FILE* out, std::optional<uint64_t> length_ns)
      : out_(out), length_ns_(length_ns) {}
  void show(const pc::Frame& frame) override;
  void player_status(const PlayerStatus& status) override;
  bool finish(std::string& error) override;

  // The line for emulated ns done in wall_s seconds.
  std::string line(uint64_t done_ns, double wall_s) const;

 private:
  void write(uint64_t done_ns);

  std::FILE* out_;
  std::optional<uint64_t> length_ns_;
  std::string scene_;  // "scene 5 plasma_scene", "" before the first
  std::optional<uint64_t> first_ns_;
  uint64_t last_ns_ = 0;
  std::chrono::steady_clock::time_point started_, written_;
};

}  // namespace host
