// The way to the terminal: whole frames, written by a thread of their own
// so that the machine never waits for the terminal.
//
// A frame is sent only when the terminal has taken the one before it in
// full, and, with a cap, when the bytes sent so far fit the rate in the
// frames' (emulated) time. A terminal that reads slowly therefore gets
// fewer frames, each the newest, and never holds the machine back. What
// it did not take is never dropped in part while the picture goes on: the
// next frame is drawn against what the terminal has received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class TerminalLink {
 public:
  // fd: open for writing without blocking; bytes_per_second 0: no cap.
  // The fd is the caller's.
  TerminalLink(int fd, uint64_t bytes_per_second);
  // Drops what the terminal has not taken.
  ~TerminalLink();
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;

  // Whether a frame may go at now_ns: the last was taken, the cap allows it.
  bool ready(uint64_t now_ns) const { return idle() && now_ns >= free_at_ns_; }
  // Hands a frame (when ready) to the writer.
  void send(std::string_view bytes, uint64_t now_ns);
  // Waits up to timeout_ms for the terminal to take the frame; whether it did.
  bool drain(int timeout_ms);
  // Stops writing the frame on its way; whether part of it had gone (the
  // terminal may then be inside a code).
  bool drop();

  bool idle() const { return !busy_.load(); }
  uint64_t bytes_written() const { return written_.load(); }

 private:
  void write_frames();  // the writer
  // Writes the frame until it has gone or is dropped.
  void write_frame();

  int fd_;
  uint64_t rate_;
  uint64_t free_at_ns_ = 0;  // when the bytes sent so far have gone at the capped rate
  std::string frame_;        // the writer's while busy_
  std::atomic<bool> busy_{false}, dropping_{false}, cut_{false};
  std::atomic<uint64_t> written_{0};
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, taken_;
  std::thread writer_;
};

}  // namespace host
