/*
 * Passes one frame at a time to a writer thread. send fills frame_ and sets busy_; the writer
 * wakes, writes with the mutex released, then clears busy_ and notifies drain and drop. While
 * busy_ is set, send does nothing, which leaves frame_ to the writer.
 */
#include "host/terminal_link.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "pc/clock.h"

namespace host {

namespace {

constexpr int WAIT_STEP_MS = 20;  // how often a writer waiting for room looks for a drop

}  // namespace

TerminalLink::TerminalLink(int fd, uint64_t bytes_per_second)
    : fd_(fd), rate_(bytes_per_second), writer_([this] { write_frames(); }) {}

TerminalLink::~TerminalLink() {
  // Comes first because the writer looks at stopping_ only between frames; join could otherwise
  // wait on a terminal that has stopped reading.
  drop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void TerminalLink::send(std::string_view bytes, uint64_t now_ns) {
  if (!idle() || bytes.empty()) return;
  // With a cap of 10,000 bytes a second, a frame of 1,000 bytes puts the next one at least 100 ms
  // of frame time later.
  if (rate_)
    free_at_ns_ =
        std::max(free_at_ns_, now_ns) + uint64_t(bytes.size()) * pc::NS_PER_SECOND / rate_;
  {
    std::lock_guard lock(mutex_);
    frame_.assign(bytes);
    cut_ = false;
    busy_ = true;
  }
  wake_.notify_one();
}

bool TerminalLink::drain(int timeout_ms) {
  std::unique_lock lock(mutex_);
  return taken_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return idle(); });
}

bool TerminalLink::drop() {
  dropping_ = true;
  std::unique_lock lock(mutex_);
  taken_.wait(lock, [&] { return idle(); });
  dropping_ = false;
  return cut_.exchange(false);
}

void TerminalLink::write_frames() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || busy_; });
    if (stopping_) return;
    lock.unlock();
    write_frame();
    lock.lock();
    busy_ = false;
    taken_.notify_all();
  }
}

void TerminalLink::write_frame() {
  size_t done = 0;
  while (done < frame_.size()) {
    if (dropping_) {
      // Nothing written yet means the terminal cannot be inside a code of this frame.
      cut_ = done > 0;
      return;
    }
    const ssize_t n = ::write(fd_, frame_.data() + done, frame_.size() - done);
    if (n > 0) {
      done += size_t(n);
      written_ += uint64_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {
        fd_, POLLOUT, 0
      };
      ::poll(&p, 1, WAIT_STEP_MS);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the terminal is gone (a hang-up): nothing more reaches it
    }
  }
}

}  // namespace host
