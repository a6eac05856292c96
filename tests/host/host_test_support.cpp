/*
 * Starts kvdemo as a child process and also runs the demo inside the test, so that the pictures
 * and text of the two can be compared. A child goes from start_kvdemo through optional has_exited
 * polls to finish, with Child carrying the pid and any reaped status between them. In-process runs
 * go through reference_run, whose host copies frames as they are presented. The window helpers run
 * X command-line tools against a display such as the one XServer::start brings up, and report a
 * missing window as an empty value.
 */
#include "host_test_support.h"

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "scenes/scene_table.h"
#include "support/machine_fixture.h"

extern char** environ;

namespace hosttest {

namespace {

std::vector<std::string> merged_environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    // The '=' stays in name, so a change to "A=" drops "A=1" but leaves "AB=1" alone. Each change
    // must therefore contain '='. A change that ends at its '=' only removes.
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    if (change.size() > name.size()) env.push_back(change);
  }
  return env;
}

// The result points into strings, which must outlive it and stay unmodified while it is used. The
// closing null is what ends argv and envp for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env_changes,
            const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.empty() ? "/dev/null" : err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env = merged_environment(env_changes);
  pid_t pid = -1;
  // The temporary pointer vectors live until the call returns, which is long enough because the
  // child gets its own copy. Failure is folded into pid -1, which the callers test for.
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers(argv).data(),
                   pointers(env).data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

KeptFrame keep(const pc::Frame& f) {
  KeptFrame k;
  k.number = f.number;
  k.time_ns = f.time_ns;
  k.width = f.width;
  k.height = f.height;
  k.pixels.assign(f.pixels.begin(), f.pixels.end());
  k.palette = f.palette;
  // Resolves the palette of each row now, so row_numbers is simply 0, 1, ... and row y finds its
  // own palette at index y. Without per-row palettes both vectors stay empty and palette covers
  // the whole frame.
  if (!f.row_palette.empty())
    for (int y = 0; y < f.height; ++y)
      k.row_palettes.push_back(f.palette_of_row(y)), k.row_numbers.push_back(uint16_t(y));
  return k;
}

class CollectingHost : public pc::Host {
 public:
  explicit CollectingHost(uint64_t until) : until_(until) {}
  bool wants_frames() const override { return true; }
  void present(const pc::Frame& f) override {
    // The limit is exclusive, and with until_ at 0 no frame is kept, since times are unsigned.
    if (f.time_ns < until_) frames.push_back(keep(f));
  }
  void write_stdout(std::string_view s) override { text += s; }
  std::vector<KeptFrame> frames;
  std::string text;

 private:
  uint64_t until_;
};

// until_ns only filters which frames are kept; the demo itself is not told of it. The final frame
// has to be built here, while the machine still exists.
CollectingHost reference_run(const std::filesystem::path& dir, uint64_t until_ns,
                             KeptFrame* final_frame = nullptr) {
  CollectingHost host(until_ns);
  pc::MachineConfig config;
  config.c_drive = dir;
  config.host = &host;
  pc::Machine machine(config);
  drivers::install_vga_driver(machine);
  machine.mark("start");
  demo::run_demo(scenes::scene_table());
  if (final_frame) *final_frame = keep(machine.vga.build_frame());
  return host;
}

uint32_t be32(const std::string& s, size_t at) {
  // Each char goes through uint8_t first, because a signed char of 0x80 or more would sign-extend
  // and spill ones into the higher bytes.
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// Counts the zero bits below the mask: 0x00FF0000 gives 16. A zero mask gives 0; without that test
// the loop would not end.
int mask_shift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

pc::Frame KeptFrame::view() const {
  pc::Frame f;
  f.number = number;
  f.time_ns = time_ns;
  f.width = width;
  f.height = height;
  // The mode was not kept, so it is derived from the width: 320 means graphics and any other width
  // means text.
  f.mode = width == 320 ? pc::VideoMode::GRAPHICS_320X200 : pc::VideoMode::TEXT_80X25;
  f.pixels = pixels;
  f.palette = palette;
  f.row_palette = row_numbers;
  f.palettes = row_palettes;
  return f;
}

RunResult run_kvdemo(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // scratch has to live until finish has read the output files inside it.
  kvtest::TempDir scratch;
  Child child = start_kvdemo(args, env, scratch.path());
  return finish(child);
}

Child start_kvdemo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& scratch) {
  Child c;
  // The file names are fixed, so children running at the same time need separate scratch
  // directories.
  c.out = scratch / "kvdemo.out";
  c.err = scratch / "kvdemo.err";
  std::vector<std::string> argv = {KV_BINARY_DIR "/kvdemo"};
  argv.insert(argv.end(), args.begin(), args.end());
  c.pid = spawn(argv, env, c.out, c.err);
  return c;
}

bool has_exited(Child& child) {
  if (child.exited) return true;
  // waitpid with -1 would wait for any child of the test, so a child that failed to start is
  // answered here, as not exited.
  if (child.pid <= 0) return false;
  // WNOHANG returns 0 while the child runs. A child can be reaped only once, so its status is
  // stored for finish.
  child.exited = ::waitpid(child.pid, &child.wait_status, WNOHANG) == child.pid;
  return child.exited;
}

RunResult finish(Child& child) {
  RunResult r;
  // A failed start, or a second finish on the same child, gives the default result with status -1.
  if (child.pid <= 0) return r;
  int status = child.wait_status;
  if (!child.exited) {
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child.pid = -1;
  // A child ended by SIGTERM, signal 15, gives 143. The files are read only after the wait, when
  // the child has finished writing.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(child.out);
  r.err = slurp(child.err);
  return r;
}

std::string shell(const std::string& command, int* status) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The pipe was read to its end first, so the command is not cut off while writing. Standard
  // error is not captured, which is why callers redirect it.
  const int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool have_program(const char* name) {
  int status = 0;
  shell(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::vector<KeptFrame> reference_frames(const std::filesystem::path& dir, uint64_t until_ns) {
  return reference_run(dir, until_ns).frames;
}

std::string reference_text(const std::filesystem::path& dir) { return reference_run(dir, 0).text; }

KeptFrame reference_final_frame(const std::filesystem::path& dir) {
  KeptFrame f;
  reference_run(dir, 0, &f);
  return f;
}

KeptFrame read_png(const std::filesystem::path& file) {
  KeptFrame f;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return f;
  // The format is set between the two calls: PNG_IMAGE_SIZE and the final read both depend on it.
  // Pixels come out as three bytes each, not as palette indices, so the result is not input for
  // frame_rgb.
  image.format = PNG_FORMAT_RGB;
  f.width = int(image.width);
  f.height = int(image.height);
  f.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, f.pixels.data(), 0, nullptr)) f.width = 0;
  return f;
}

std::vector<uint8_t> frame_rgb(const KeptFrame& f) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    const pc::Rgb c = f.palette_of_row(int(i) / f.width)[f.pixels[i]];
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  return out;
}

void expect_png_is_frame(const std::filesystem::path& file, const KeptFrame& want) {
  const KeptFrame got = read_png(file);
  // An unreadable file has width 0 and stops here. Equal sizes also keep the index 3 * i + 2 below
  // within got.pixels.
  ASSERT_EQ(got.width, want.width) << file;
  ASSERT_EQ(got.height, want.height) << file;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    const pc::Rgb c = want.palette_of_row(int(i) / want.width)[want.pixels[i]];
    ASSERT_EQ((pc::Rgb{got.pixels[3 * i], got.pixels[3 * i + 1], got.pixels[3 * i + 2]}), c)
        << file << " pixel " << i;
  }
}

std::string find_window(const std::string& display) {
  const std::string ids =
      shell("DISPLAY=" + display +
            " timeout 10 xdotool search --onlyvisible --name '^kvdemo' 2>/dev/null");
  // xdotool prints one id a line and the first is taken. With no newline find gives npos, and
  // substr then returns the whole string.
  return ids.substr(0, ids.find('\n'));
}

std::string window_title(const std::string& display) {
  const std::string id = find_window(display);
  if (id.empty()) return "";
  std::string title =
      shell("DISPLAY=" + display + " timeout 10 xdotool getwindowname " + id + " 2>/dev/null");
  if (title.ends_with('\n')) title.pop_back();
  return title;
}

std::pair<int, int> window_size(const std::string& display) {
  const std::string id = find_window(display);
  if (id.empty()) return {0, 0};
  const std::string info = shell("xwininfo -display " + display + " -id " + id + " 2>/dev/null");
  const size_t w = info.find("Width: "), h = info.find("Height: ");
  if (w == std::string::npos || h == std::string::npos ||
      info.find("IsViewable") == std::string::npos)
    return {0, 0};
  // The offsets 7 and 8 are the lengths of "Width: " and "Height: "; stoi stops at the end of the
  // number.
  return {std::stoi(info.substr(w + 7)), std::stoi(info.substr(h + 8))};
}

bool wait_until(const std::function<bool()>& pred, double seconds) {
  // Ten seconds make 200 polls. Time spent inside pred comes on top, and the last call after the
  // loop catches a change during the final sleep.
  for (int i = 0; i < int(seconds * 20); ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

bool XServer::start(bool window_manager, int width, int height) {
  if (!have_program("Xvfb")) {
    why_ = "Xvfb is not installed (scripts/deps.sh installs it)";
    return false;
  }
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Xvfb picks a free display and writes its number to the inherited end of the pipe. With
  // -noreset the server does not reset when its last client leaves, as it may between two tool
  // calls.
  std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  const int rc = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, pointers(argv).data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    why_ = "Xvfb did not start";
    xvfb_ = -1;
    return false;
  }
  std::string number;
  struct pollfd p {
    fds[0], POLLIN, 0
  };
  char c;
  while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb gave no display number";
    return false;
  }
  display_ = ":" + number;
  if (window_manager) {
    wm_ = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_}, "", "");
    // Ready when it has announced itself on the root window.
    for (int i = 0; i < 200; ++i) {
      if (shell("xprop -display " + display_ + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
              .find("window id") != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "the window manager did not start";
    return false;
  }
  return true;
}

XServer::~XServer() {
  // The window manager goes first, while its display still exists. Pids of 0 or less are skipped
  // because kill with -1 would signal every process the test may signal.
  for (pid_t pid : {wm_, xvfb_}) {
    if (pid <= 0) continue;
    ::kill(pid, SIGTERM);
    int status;
    ::waitpid(pid, &status, 0);
  }
}

host::RgbImage grab_window(const std::string& display) {
  host::RgbImage image;
  const std::string id = find_window(display);
  if (id.empty()) return image;
  const std::string xwd = shell("xwd -display " + display + " -id " + id + " -silent 2>/dev/null");
  // The fixed part of an XWD header is 100 bytes, so the fields read below, up to offset 79, are
  // present.
  if (xwd.size() < 100) return image;
  const uint32_t header_size = be32(xwd, 0), format = be32(xwd, 8), width = be32(xwd, 16),
                 height = be32(xwd, 20), byte_order = be32(xwd, 28), bpp = be32(xwd, 44),
                 bytes_per_line = be32(xwd, 48), red = be32(xwd, 56), green = be32(xwd, 60),
                 blue = be32(xwd, 64), ncolors = be32(xwd, 76);
  // Pixels follow the header and a colour table of 12 bytes an entry: a header of 107 bytes and
  // 256 colours put them at 107 + 3072 = 3179.
  const size_t data = size_t(header_size) + size_t(ncolors) * 12;
  if (format != 2 || bpp != 32 || xwd.size() < data + size_t(bytes_per_line) * height) return image;
  image.width = int(width);
  image.height = int(height);
  image.rgb.resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t(y) * bytes_per_line + size_t(x) * 4;
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) {
        const uint32_t byte = uint8_t(xwd[at + size_t(b)]);
        // Assembles the pixel in the image's byte order: with order 0 the bytes 33 22 11 00 (hex)
        // give 0x00112233, from which a red mask of 0xFF0000 takes 0x11.
        v |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (3 - b));
      }
      uint8_t* p = image.rgb.data() + (size_t(y) * width + x) * 3;
      p[0] = uint8_t((v & red) >> mask_shift(red));
      p[1] = uint8_t((v & green) >> mask_shift(green));
      p[2] = uint8_t((v & blue) >> mask_shift(blue));
    }
  return image;
}

}  // namespace hosttest
