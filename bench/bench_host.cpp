// Costs of the front ends per frame: scaling into the window, presenting it
// (on the X server in DISPLAY, when there is one), the recording canvas and
// its YUV conversion, PNG files, and the terminal picture with the bytes it
// sends. The baseline is the least any output does: each palette index
// looked up as a 32-bit colour. Then the whole presentation in turbo, with
// and without a host that takes every frame (the VGA composing them line by
// line), against real time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "host/crt_scaler.h"
#include "host/frame_image.h"
#include "host/frame_yuv.h"
#include "host/png_file.h"
#include "host/terminal_picture.h"
#include "host/video_recorder.h"
#include "host/window.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "scenes/scene_table.h"

namespace {

// Frames of a moving plasma in mode 13h: every pixel changes each frame,
// the worst case for every output. Made beforehand, so that the benchmarks
// time the outputs only.
class MovingPicture {
 public:
  static constexpr int FRAMES = 16;
  // With palette_per_row, every row has a palette of its own, as when the
  // palette is rotated while the beam draws (the most a frame can hold).
  explicit MovingPicture(int width = 320, int height = 200, bool palette_per_row = false) {
    frame_.width = width;
    frame_.height = height;
    frame_.mode = width == 320 ? pc::VideoMode::GRAPHICS_320X200 : pc::VideoMode::TEXT_80X25;
    for (int i = 0; i < 256; ++i)
      frame_.palette[size_t(i)] = {uint8_t(128 + 127 * std::sin(i * 0.0245)),
                                   uint8_t(128 + 127 * std::sin(i * 0.049)),
                                   uint8_t(128 + 127 * std::cos(i * 0.0245))};
    for (int t = 0; t < FRAMES; ++t) {
      std::vector<uint8_t>& p = pictures_[size_t(t)];
      p.resize(size_t(width) * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          p[size_t(y) * width + x] = uint8_t((x * x / 64 + y * 3 + t * 4) ^ (x + t));
    }
    if (!palette_per_row) return;
    for (int y = 0; y < height; ++y) {
      pc::Palette& p = palettes_.emplace_back();
      for (int i = 0; i < 256; ++i) p[size_t(i)] = frame_.palette[size_t((i + y) % 256)];
      row_palette_.push_back(uint16_t(y));
    }
    frame_.palettes = palettes_;
    frame_.row_palette = row_palette_;
  }
  // The next frame, step_ns of PC time later (a retrace by default).
  const pc::Frame& next(uint64_t step_ns = 14'268'000) {
    t_ = (t_ + 1) % FRAMES;
    frame_.pixels = pictures_[size_t(t_)];
    frame_.time_ns += step_ns;
    return frame_;
  }

 private:
  std::array<std::vector<uint8_t>, FRAMES> pictures_;
  std::vector<pc::Palette> palettes_;
  std::vector<uint16_t> row_palette_;
  pc::Frame frame_;
  int t_ = 0;
};

void BM_PaletteLookup(benchmark::State& state) {
  MovingPicture picture;
  const pc::Frame& f = picture.next();
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = uint32_t(f.palette[i].r) << 16 | f.palette[i].g << 8 | f.palette[i].b;
  std::vector<uint32_t> colours(f.pixels.size());
  for (auto _ : state) {
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = palette[f.pixels[i]];
    benchmark::DoNotOptimize(colours.data());
  }
}
BENCHMARK(BM_PaletteLookup);

void BM_CrtScale(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  MovingPicture picture(int(state.range(2)), int(state.range(3)));
  const pc::Frame& f = picture.next();
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = uint32_t(f.palette[i].r) << 16 | f.palette[i].g << 8 | f.palette[i].b;
  std::vector<uint32_t> target(size_t(w) * h);
  host::CrtScaler scaler;
  scaler.configure(f.width, f.height, w, h);
  for (auto _ : state) {
    scaler.scale(f.pixels.data(), palette, target.data(), size_t(w));
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_CrtScale)
    ->Args({640, 480, 320, 200})
    ->Args({960, 720, 320, 200})
    ->Args({1280, 960, 320, 200})
    ->Args({1920, 1080, 320, 200})
    ->Args({1280, 960, 720, 400})
    ->Unit(benchmark::kMicrosecond);

// Conversion and upload of a changing frame to a real window, one frame a
// display refresh apart: the cost of each presented frame. With frames a
// retrace apart (first argument 1), the cost per retrace, of which the
// window draws one per refresh of a 60 Hz display. Second argument 1: each
// row with a palette of its own.
void BM_WindowPresent(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under Xvfb: see docs/kvdemo.md)");
    return;
  }
  std::string why;
  auto window = host::Window::open({}, why);
  if (!window) {
    state.SkipWithError(why.c_str());
    return;
  }
  MovingPicture picture(320, 200, state.range(1) != 0);
  pc::Faults faults;
  pc::Memory memory(faults);
  pc::Clock clock;
  pc::Keyboard keyboard(memory, clock);
  const uint64_t step_ns = state.range(0) ? 14'268'000 : 1'000'000'000 / 60;
  for (auto _ : state) {
    window->show(picture.next(step_ns));
    host::KeyboardInput input(keyboard, 0);
    window->pump_input(input, 0);
  }
  state.counters["drawn"] = double(window->frames_drawn()) / double(state.iterations());
}
BENCHMARK(BM_WindowPresent)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

// The window's own cost per retrace, headless (SDL's dummy video driver:
// a framebuffer in memory, so what is timed is kvdemo's work, not a
// display server's): a changing frame each retrace, of which a 60 Hz
// display shows 60 in 70; arguments: window width and height, scaling
// (0 sharp, 1 integer, 2 smooth), CRT look.
void BM_WindowRetrace(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  const host::WindowSettings settings{
      .width = int(state.range(0)),
      .height = int(state.range(1)),
      .look = {host::ScaleMode(state.range(2)), state.range(3) != 0}};
  std::string why;
  auto window = host::Window::open(settings, why);
  ::unsetenv("SDL_VIDEODRIVER");
  if (!window) {
    state.SkipWithError(why.c_str());
    return;
  }
  MovingPicture picture;
  pc::Faults faults;
  pc::Memory memory(faults);
  pc::Clock clock;
  pc::Keyboard keyboard(memory, clock);
  for (auto _ : state) {
    const pc::Frame& f = picture.next();
    window->show(f);
    host::KeyboardInput input(keyboard, f.time_ns);
    window->pump_input(input, f.time_ns);
  }
  state.counters["drawn"] = double(window->frames_drawn()) / double(state.iterations());
}
BENCHMARK(BM_WindowRetrace)
    ->Args({640, 480, 0, 0})
    ->Args({960, 720, 0, 0})
    ->Args({1280, 960, 0, 0})
    ->Args({1920, 1080, 0, 0})
    ->Args({960, 720, 1, 0})
    ->Args({960, 720, 2, 0})
    ->Args({960, 720, 0, 1})
    ->Unit(benchmark::kMicrosecond);

// A changing frame each time (every row converted); argument 1: a palette
// a row; 2: a text screen.
void BM_RecordingCanvasYuv(benchmark::State& state) {
  MovingPicture picture(state.range(0) == 2 ? 720 : 320, state.range(0) == 2 ? 400 : 200,
                        state.range(0) == 1);
  host::RgbImage canvas;
  host::YuvFrame planes;
  for (auto _ : state) {
    host::frame_to_yuv420(picture.next(), canvas, planes);
    benchmark::DoNotOptimize(planes.bytes.data());
  }
}
BENCHMARK(BM_RecordingCanvasYuv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The conversion's two steps in each way this host runs (the last is the
// one recordings take): a palette's table made, and a frame's pixels split.
void BM_YuvTableFill(benchmark::State& state) {
  const host::YuvWay& way = host::yuv_ways()[size_t(state.range(0))];
  state.SetLabel(way.name);
  MovingPicture picture;
  host::YuvEntries entries;
  for (auto _ : state) {
    way.fill(picture.next().palette, entries);
    benchmark::DoNotOptimize(entries.packed.data());
  }
}
void BM_YuvSplit(benchmark::State& state) {
  const host::YuvWay& way = host::yuv_ways()[size_t(state.range(0))];
  state.SetLabel(way.name);
  MovingPicture picture;
  host::YuvEntries entries;
  way.fill(picture.next().palette, entries);
  std::vector<uint8_t> luma(2 * 64000), u(64000), v(64000);
  for (auto _ : state) {
    way.split(picture.next().pixels.data(), entries, 64000, luma.data(), u.data(), v.data());
    benchmark::DoNotOptimize(luma.data());
  }
}
void yuv_ways(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < host::yuv_ways().size(); ++i) b->Arg(int64_t(i));
}
BENCHMARK(BM_YuvTableFill)->Apply(yuv_ways);
BENCHMARK(BM_YuvSplit)->Apply(yuv_ways)->Unit(benchmark::kMicrosecond);

void BM_PngFile(benchmark::State& state) {
  MovingPicture picture;
  const pc::Frame& f = picture.next();
  const std::string file = "/tmp/kvdemo-bench-" + std::to_string(::getpid()) + ".png";
  std::string error;
  for (auto _ : state) host::write_png(file, f, error);
  std::remove(file.c_str());
}
BENCHMARK(BM_PngFile)->Unit(benchmark::kMicrosecond);

// Bytes sent per picture for a 160 x 50 terminal: every cell changing (the
// moving picture), and a still text screen after its first picture.
void BM_TerminalPicture(benchmark::State& state) {
  const bool moving = state.range(0);
  MovingPicture picture(moving ? 320 : 720, moving ? 200 : 400);
  host::TerminalPicture terminal;
  terminal.configure(160, 50);
  host::TerminalPen pen;
  std::string out;
  const pc::Frame& still = picture.next();
  terminal.render(still, pen, out);
  size_t bytes = 0, pictures = 0;
  for (auto _ : state) {
    out.clear();
    terminal.render(moving ? picture.next() : still, pen, out);
    bytes += out.size();
    ++pictures;
  }
  state.counters["bytes_per_picture"] = double(bytes) / double(pictures);
}
BENCHMARK(BM_TerminalPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The volume the build made, beside the bench directory.
std::filesystem::path built_volume() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "kvdemo.vol";
}

// Takes every frame and does nothing with it: what the VGA's composing costs.
struct FrameTaker : pc::Host {
  bool wants_frames() const override { return true; }
  void present(const pc::Frame& f) override { benchmark::DoNotOptimize(f.pixels.data()); }
};

// A recording to .y4m, its stream thrown away (the name is a link to
// /dev/null): the recording's own work without the file system's.
struct Y4mTaker : pc::Host {
  explicit Y4mTaker(const std::filesystem::path& dir) {
    std::filesystem::create_symlink("/dev/null", dir / "null.y4m");
    std::string why;
    recorder = host::VideoRecorder::open(dir / "null.y4m", why);
  }
  bool wants_frames() const override { return true; }
  void present(const pc::Frame& f) override { recorder->show(f); }
  std::unique_ptr<host::VideoRecorder> recorder;
};

// The whole presentation in turbo from the built volume; argument 1 with a
// host that takes every frame, 2 recording every frame to .y4m in the way
// of yuv_ways() the second argument names. The counter is emulated seconds
// per host second.
void BM_PresentationTurbo(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (!fs::exists(built_volume())) {
    state.SkipWithError("kvdemo.vol not built");
    return;
  }
  const fs::path drive = fs::temp_directory_path() / ("kvbench-host-" + std::to_string(::getpid()));
  fs::create_directories(drive);
  fs::copy_file(built_volume(), drive / "kvdemo.vol", fs::copy_options::overwrite_existing);
  FrameTaker taker;
  const fs::path null_dir = drive / "out";
  fs::create_directories(null_dir);
  Y4mTaker recording(null_dir);
  if (state.range(0) == 2) {
    const host::YuvWay& way = host::yuv_ways()[size_t(state.range(1))];
    recording.recorder->set_yuv_way(way);
    state.SetLabel(way.name);
  }
  pc::Host* hosts[] = {nullptr, &taker, &recording};
  double emulated = 0, host = 0;
  for (auto _ : state) {
    pc::Machine m({.c_drive = drive, .host = hosts[state.range(0)]});
    drivers::install_vga_driver(m);
    const auto start = std::chrono::steady_clock::now();
    demo::run_demo(scenes::scene_table());
    host += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    emulated += double(m.clock.now()) / 1e9;
  }
  state.counters["emulated_s_per_host_s"] = emulated / host;
  fs::remove_all(drive);
}
void presentation_hosts(benchmark::internal::Benchmark* b) {
  b->Args({0, 0})->Args({1, 0});
  for (size_t i = 0; i < host::yuv_ways().size(); ++i) b->Args({2, int64_t(i)});
}
BENCHMARK(BM_PresentationTurbo)->Apply(presentation_hosts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
