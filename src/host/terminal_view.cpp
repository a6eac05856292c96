#include "host/terminal_view.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/key_names.h"
#include "pc/clock.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr uint64_t DRAW_PERIOD_NS = pc::NS_PER_SECOND / 30;
constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LEAVE_SCREEN[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// What a signal handler needs to put the terminal back.
struct termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
volatile sig_atomic_t screen_entered = 0;
volatile sig_atomic_t resized = 0;
constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_terminal_now() {
  if (screen_entered) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    screen_entered = 0;
  }
  if (termios_saved) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    termios_saved = 0;
  }
}

void on_fatal_signal(int sig) {
  restore_terminal_now();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_resize(int) { resized = 1; }

void configure_to_terminal(TerminalPicture& picture, TerminalText& text) {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    ws.ws_col = 80;
    ws.ws_row = 24;
  }
  picture.configure(ws.ws_col, ws.ws_row);
  text.configure(ws.ws_col, ws.ws_row);
}

}  // namespace

std::string terminal_name() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

bool terminal_has_colour() {
  const std::string term = terminal_name();
  return !term.empty() && term != "dumb" && !term.starts_with("vt52") && !term.starts_with("vt100") &&
         !term.starts_with("vt102") && term != "unknown";
}

TerminalView::TerminalView() {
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
  write_all(ENTER_SCREEN);
  screen_entered = 1;
  active_ = true;
  configure_to_terminal(picture_, text_);
}

TerminalView::~TerminalView() { restore(); }

void TerminalView::restore() {
  if (!active_) return;
  active_ = false;
  restore_terminal_now();
  for (int sig : RESTORING_SIGNALS) ::signal(sig, SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
}

void TerminalView::write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

void TerminalView::show(const pc::Frame& frame) {
  if (!active_ || frame.time_ns < next_draw_ns_) return;
  next_draw_ns_ = next_draw_ns_ + DRAW_PERIOD_NS > frame.time_ns ? next_draw_ns_ + DRAW_PERIOD_NS
                                                                   : frame.time_ns + DRAW_PERIOD_NS;
  const bool text = frame.mode == pc::VideoMode::TEXT_80X25;
  if (resized || text != showing_text_) {
    // A resize, or the other mode: the screen is cleared and drawn anew.
    resized = 0;
    showing_text_ = text;
    configure_to_terminal(picture_, text_);
  }
  buffer_.clear();
  if (text) text_.render(frame, buffer_);
  else picture_.render(frame, buffer_);
  write_all(buffer_);
}

void TerminalView::pump_input(ViewerInput& input, uint64_t) {
  if (!termios_saved) return;
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  char bytes[64];
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) break;
    pending_input_.append(bytes, size_t(n));
  }
  std::string_view in = pending_input_;
  while (!in.empty()) {
    if (in[0] == 0x1B && in.size() >= 3 && (in[1] == '[' || in[1] == 'O')) {
      switch (in[2]) {
        case 'A': input.program_key(pc::keys::UP); break;
        case 'B': input.program_key(pc::keys::DOWN); break;
        case 'C': input.program_key(pc::keys::RIGHT); break;
        case 'D': input.program_key(pc::keys::LEFT); break;
        default: break;
      }
      in.remove_prefix(3);
      continue;
    }
    // A lone Esc: the bytes of a sequence arrive together, so Esc with
    // nothing after it in this read is the key itself.
    if (auto key = key_for_char(in[0])) input.program_key(*key);
    in.remove_prefix(1);
  }
  pending_input_.clear();
}

bool TerminalView::finish(std::string&) {
  restore();
  return true;
}

}  // namespace host
