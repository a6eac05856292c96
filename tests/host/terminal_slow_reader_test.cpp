// kvdemo on a pseudo-terminal whose reader takes only so many bytes a
// second, as a remote shell over a slow link does: the run keeps to the
// wall clock whatever the reader's speed, and frames keep getting through.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view BEGIN_FRAME = "\x1b[?2026h", END_FRAME = "\x1b[?2026l";

struct SlowRead {
  double seconds = 0;  // wall time from the first frame to the end of the output
  int frames = 0;      // frames that arrived whole
  int status = -1;     // kvdemo's exit status
};

// Runs kvdemo in a 160 x 50 pseudo-terminal that says it has 256 colours
// (TERM xterm-256color, no COLORTERM) and reads its output at
// bytes_per_second from the first frame on (0: as fast as it comes).
SlowRead read_slowly(std::vector<std::string> args, uint64_t bytes_per_second) {
  struct winsize size {};
  size.ws_col = 160;
  size.ws_row = 50;
  std::string program = KV_BINARY_DIR "/kvdemo";
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    for (const char* name :
         {"COLORTERM", "DISPLAY", "WAYLAND_DISPLAY", "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"})
      ::unsetenv(name);
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  SlowRead result;
  std::optional<Clock::time_point> first;
  uint64_t since_first = 0;
  std::string seen;  // what arrived, less what has been counted
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the terminal's last user has closed it
    seen.append(buffer, size_t(n));
    if (!first && seen.find(BEGIN_FRAME) != std::string::npos) first = Clock::now();
    if (first) since_first += uint64_t(n);
    for (size_t at; (at = seen.find(END_FRAME)) != std::string::npos;
         seen.erase(0, at + END_FRAME.size()))
      ++result.frames;
    if (seen.size() > END_FRAME.size()) seen.erase(0, seen.size() - END_FRAME.size());
    if (first && bytes_per_second)
      std::this_thread::sleep_until(
          *first + std::chrono::microseconds(since_first * 1'000'000 / bytes_per_second));
  }
  const Clock::time_point end = Clock::now();
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.seconds = first ? std::chrono::duration<double>(end - *first).count() : 0;
  return result;
}

// The water scene at 160 x 50 is the heaviest (about 70 KB a frame in 256
// colours). Before frames were dropped, 10 emulated seconds of it took 89
// wall seconds through a link of 500 KB a second. The wall time is checked
// loosely on purpose: the host's pacing and a busy machine running tests
// beside it move the end by a fraction of a second, a terminal holding the
// machine back by many seconds.
struct Reader {
  uint64_t bytes_per_second;  // 0: unlimited
  int least_frames;
};

class TerminalSlowReader : public ::testing::TestWithParam<Reader> {};

TEST_P(TerminalSlowReader, TenEmulatedSecondsTakeTenWallSeconds) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  const SlowRead r = read_slowly({"--display", "terminal", "--start-at", "water", "--duration",
                                  "10", "--terminal-rate", "0", "--dir", volume_dir.string()},
                                 GetParam().bytes_per_second);
  std::printf("reader at %llu bytes a second (0: unlimited): %d frames in %.2f s\n",
              (unsigned long long)GetParam().bytes_per_second, r.frames, r.seconds);
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(r.seconds, 9.5);
  EXPECT_LT(r.seconds, 11.5);
  EXPECT_GE(r.frames, GetParam().least_frames);
}

// A remote shell's link, a very slow one (a frame takes more than a
// second), and a local terminal that takes every frame (30 a second).
INSTANTIATE_TEST_SUITE_P(Speeds, TerminalSlowReader,
                         ::testing::Values(Reader{500'000, 30}, Reader{50'000, 3}, Reader{0, 200}),
                         [](const auto& info) {
                           return "at_" + std::to_string(info.param.bytes_per_second);
                         });

}  // namespace
}  // namespace host
