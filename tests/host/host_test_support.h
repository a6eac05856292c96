// Helpers of the front-end tests: running the kvdemo program, reference
// runs of the same machine in the test, an X server of the test's own, and
// pictures of its windows.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "pc/frame.h"

namespace hosttest {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs the built kvdemo with args; env entries "NAME=value" are added to
// (or, as "NAME=", removed from) the environment. Standard input is empty.
RunResult run_kvdemo(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// Starts kvdemo in the background; wait with finish().
struct Child {
  pid_t pid = -1;
  std::filesystem::path out, err;
  bool exited = false;  // reaped by has_exited(); its status is kept for finish()
  int wait_status = 0;
};
Child start_kvdemo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& scratch);
bool has_exited(Child& child);
RunResult finish(Child& child);
// Runs a command line through the shell and returns its standard output.
std::string shell(const std::string& command, int* status = nullptr);
bool have_program(const char* name);

// A frame with its own copies of the pixels.
struct KeptFrame {
  uint64_t number = 0, time_ns = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<pc::Rgb, 256> palette{};
  std::vector<pc::Palette> row_palettes;  // one a row when the palette changed during the frame
  std::vector<uint16_t> row_numbers;      // 0, 1, ...: row y shows row_palettes[y]
  const pc::Palette& palette_of_row(int y) const {
    return row_palettes.empty() ? palette : row_palettes[size_t(y)];
  }
  pc::Frame view() const;
};

// The frames kvdemo's machine hands its host, from the same run in this
// process: the program on a C: drive of dir, in turbo, up to until_ns.
std::vector<KeptFrame> reference_frames(const std::filesystem::path& dir, uint64_t until_ns);
// The frame that shows when that run has ended.
KeptFrame reference_final_frame(const std::filesystem::path& dir);
// The text the program writes in that run.
std::string reference_text(const std::filesystem::path& dir);

// A PNG file as a frame of RGB pixels (width 0 when it cannot be read), and
// the check that a PNG file shows a frame, pixel for pixel.
KeptFrame read_png(const std::filesystem::path& file);
// A frame's pixels as RGB, as read_png gives a PNG's.
std::vector<uint8_t> frame_rgb(const KeptFrame& frame);
void expect_png_is_frame(const std::filesystem::path& file, const KeptFrame& want);

// An X server (Xvfb) on a free display, optionally with a window manager.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();
  // False, with the reason in why(), when Xvfb is not installed or does not start.
  bool start(bool window_manager, int width = 1024, int height = 768);
  const std::string& why() const { return why_; }
  const std::string& display() const { return display_; }

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string display_, why_;
};

// kvdemo's window on the display: the shown window whose title starts with
// "kvdemo" (the title changes when the window holds the last frame). Its X
// id, "" when there is none.
std::string find_window(const std::string& display);
// That window's title; "" when there is none.
std::string window_title(const std::string& display);
// That window as RGB; empty when there is none.
host::RgbImage grab_window(const std::string& display);
// Its width and height; 0 x 0 when there is none.
std::pair<int, int> window_size(const std::string& display);
// Polls pred every 50 ms for up to seconds of wall time.
bool wait_until(const std::function<bool()>& pred, double seconds = 10);

inline pc::Rgb pixel(const host::RgbImage& image, int x, int y) {
  const uint8_t* p = image.rgb.data() + (size_t(y) * image.width + x) * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace hosttest
