#include "host/terminal_view.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/interrupts.h"
#include "host/player_text.h"
#include "host/terminal_description.h"
#include "host/terminal_keys.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: a frame dropped part way may have left a code unfinished,
// and an update unended.
constexpr char LEAVE_SCREEN[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char HOLD_LINE[] = "kvdemo: press a key to close";
constexpr int HOLD_POLL_MS = 50;  // how often the hold looks for Ctrl+C
// A remote shell's link at its slower end (a few megabits a second).
constexpr uint64_t REMOTE_BYTES_PER_SECOND = 500'000;
constexpr const char* REMOTE_SHELL_VARIABLES[] = {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"};

// What a signal handler needs to put the terminal back.
struct termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
volatile sig_atomic_t screen_entered = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stdout_flags =
    -1;  // before standard output was made non-blocking; -1: it was not
constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_terminal_now() {
  if (stdout_flags != -1) {
    ::fcntl(STDOUT_FILENO, F_SETFL, int(stdout_flags));
    stdout_flags = -1;
  }
  if (screen_entered) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    screen_entered = 0;
  }
  if (termios_saved) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    termios_saved = 0;
  }
}

// Raising the signal again with its default action lets the parent process see which signal ended
// this one.
void on_fatal_signal(int sig) {
  restore_terminal_now();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Drawing in a handler would be unsafe, so show acts on the flag at its next drawn frame.
void on_resize(int) { resized = 1; }

void write_all(const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The terminal opened again, a file description of its own: writing there
// without blocking leaves standard output, shared with the shell, as it is.
// When it cannot be opened (another user's terminal), standard output,
// non-blocking until the terminal is restored.
int open_output() {
  if (const char* name = ::ttyname(STDOUT_FILENO)) {
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags != -1 && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0) stdout_flags = flags;
  return STDOUT_FILENO;
}

}  // namespace

std::string terminal_name() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

bool terminal_has_colour() {
  const std::string term = terminal_name();
  return !term.empty() && term != "dumb" && !term.starts_with("vt52") &&
         !term.starts_with("vt100") && !term.starts_with("vt102") && term != "unknown";
}

ColourDepth terminal_colour_depth() { return colour_depth_for(describe_terminal_colours()); }

uint64_t default_terminal_rate() {
  for (const char* name : REMOTE_SHELL_VARIABLES)
    if (const char* value = std::getenv(name); value && *value) return REMOTE_BYTES_PER_SECOND;
  return 0;
}

TerminalView::TerminalView(TerminalSettings settings)
    : drawing_(settings.depth), out_fd_(open_output()), link_(out_fd_, settings.bytes_per_second) {
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
    termios_saved = 1;
    struct termios raw = saved_termios;
    // Keys one by one, unechoed; Ctrl+C still raises SIGINT.
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  for (int sig : RESTORING_SIGNALS) {
    // A signal caught already (SIGINT and SIGTERM stop the run in order,
    // which restores the terminal too) or ignored is left as it is.
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL) continue;
    ::signal(sig, on_fatal_signal);
  }
  ::signal(SIGWINCH, on_resize);
  write_all(ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
  screen_entered = 1;
  resized = 1;  // the size is read before the first frame
  active_ = true;
}

TerminalView::~TerminalView() { restore(); }

void TerminalView::restore() {
  if (!active_) return;
  active_ = false;
  // What a slow terminal has not taken of the last frame is of no use now.
  link_.drop();
  if (out_fd_ != STDOUT_FILENO) ::close(out_fd_);
  restore_terminal_now();
  for (int sig : RESTORING_SIGNALS) ::signal(sig, SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
}

void TerminalView::show(const pc::Frame& frame) {
  last_.assign(frame);
  if (active_ && drawing_.due(frame.time_ns) && link_.ready(frame.time_ns)) draw(frame);
}

void TerminalView::player_status(const PlayerStatus& status) {
  const std::string line = status.help ? keys_line() : status.overlay ? status_line(status) : "";
  if (line == status_) return;
  status_ = line;
  drawing_.set_bottom_line(status_);
  // Paused, no frame comes to carry it.
  if (status.paused && active_ && !last_.empty() && link_.idle()) draw(last_.view());
}

void TerminalView::draw(const pc::Frame& frame) {
  if (resized) {
    resized = 0;
    struct winsize ws {};
    const bool known =
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0;
    drawing_.resize(known ? ws.ws_col : 80, known ? ws.ws_row : 24);
  }
  buffer_.clear();
  drawing_.draw(frame, buffer_);
  link_.send(buffer_, frame.time_ns);
}

void TerminalView::read_input() {
  struct pollfd p {
    STDIN_FILENO, POLLIN, 0
  };
  char bytes[64];
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) break;
    pending_input_.append(bytes, size_t(n));
  }
}

void TerminalView::pump_input(ViewerInput& input, uint64_t) {
  if (!termios_saved) return;
  read_input();
  for (const TerminalKey& key : terminal_keys(pending_input_)) {
    if (const auto* program = std::get_if<pc::Key>(&key)) input.program_key(*program);
    else input.act(player_action_of(std::get<PlayerKey>(key)));
  }
  pending_input_.clear();
}

void TerminalView::hold(const pc::Frame& frame) {
  if (!active_ || !termios_saved) return;
  const auto wait_until_taken = [&] {
    while (!link_.idle() && !interrupt_signal()) link_.drain(HOLD_POLL_MS);
    return !interrupt_signal();
  };
  if (!wait_until_taken()) return;
  drawing_.set_bottom_line(HOLD_LINE);
  draw(frame);
  pending_input_.clear();
  while (pending_input_.empty() && !interrupt_signal()) {
    if (resized) {
      if (!wait_until_taken()) return;
      draw(frame);
    }
    struct pollfd p {
      STDIN_FILENO, POLLIN, 0
    };
    if (::poll(&p, 1, HOLD_POLL_MS) <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR)) return;
    read_input();
  }
}

bool TerminalView::finish(std::string&) {
  restore();
  return true;
}

}  // namespace host
