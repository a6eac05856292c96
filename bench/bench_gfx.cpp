// Host cost of the graphics hot paths the scenes run every frame, each next
// to the same work done on a host buffer (memcpy, memmove or a plain loop):
//   blit       a whole 320 x 200 bitmap to the screen through the driver
//   copy       bitmap_copy of a 320 x 200 frame (one 64000-byte block copy)
//   sprites    50 gfx_put_image of a 16 x 16 sprite, WRITE_TRANSPARENT key 224
//   dots       50 gfx_filled_ellipse of radius 3 on a bitmap
//   scroll     a whole-screen gfx_scroll up by one row through the driver
//   pixels     two rows of gfx_put_pixel (640 calls), on a bitmap and on the
//              screen through the driver, as the fire's seed row is drawn
// Counter "emulated_us": emulated microseconds each iteration costs the PC.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_setup.h"
#include "drivers/vga/vga_driver.h"
#include "gfx/bitmap.h"
#include "gfx/bitmap_copy.h"
#include "gfx/graphics_start.h"
#include "gfx/image_transfer.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/machine.h"

namespace {

// One byte a pixel: 320 x 200 = 64000, the size of every host buffer that stands for a frame.
constexpr uint32_t FRAME = 64000;
constexpr int SPRITES = 50;
constexpr uint8_t KEY = 224;
constexpr uint16_t ROW = 320;

// A started machine with two 320 x 200 bitmaps and a sprite block.
class Bench {
 public:
  Bench()
      : dir_(std::filesystem::temp_directory_path() /
             ("kvdemo-bench-gfx-" + std::to_string(::getpid()))),
        machine_(config()) {
    // The order matters: the driver is installed and its file put on the C: drive before gfx_start
    // asks for it by name. The stream is a temporary, so it is flushed and closed at the end of
    // its statement, before the file is looked for.
    drivers::install_vga_driver(machine_);
    const auto file = drivers::write_vga_driver_file();
    std::ofstream(dir_ / "vga.drv", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    gfx::gfx_start("vga.drv", 0);
    for (uint16_t i = 0; i < 2; ++i)
      setup_must(gfx::bitmap_alloc(gfx::shared_bitmap(i), 320, 200, storage::MEM_CONVENTIONAL),
                 "bitmap");
    // A 4-byte header of two 16-bit sizes, both 16, then 16 x 16 = 256 pixel bytes.
    sprite_ = machine_.heap.farmalloc(4 + 256);
    machine_.mem.write16(sprite_, 16);
    machine_.mem.write16(sprite_.plus(2), 16);
    // Every fifth pixel is the key (52 of them), and so is pixel 224, whose own value equals KEY:
    // 53 of 256 are left undrawn and 203 drawn. BM_HostTransparentSprites fills its sprite by the
    // same rule, so both sides skip the same pixels.
    for (uint32_t i = 0; i < 256; ++i)
      machine_.mem.write8(sprite_.plus(4 + i), i % 5 == 0 ? KEY : uint8_t(i));
  }
  ~Bench() { std::filesystem::remove_all(dir_); }

  pc::Machine& machine() { return machine_; }
  pc::FarPtr sprite() const { return sprite_; }

 private:
  // Runs while machine_ is being initialised and uses dir_, so dir_ must stay declared before
  // machine_: members are initialised in the order of declaration.
  pc::MachineConfig config() {
    std::filesystem::create_directories(dir_);
    pc::MachineConfig c;
    c.c_drive = dir_;
    return c;
  }
  std::filesystem::path dir_;
  pc::Machine machine_;
  pc::FarPtr sprite_;
};

// The clock is read after the bench is built, so set-up adds nothing to the counter. It counts
// nanoseconds: 2000000 of them over 100 iterations give 2000000 / 1000 / 100 = 20 microseconds
// each.
template <class Body>
void run_emulated(benchmark::State& state, Bench& bench, Body body) {
  const uint64_t start = bench.machine().clock.now();
  for (auto _ : state) body();
  state.counters["emulated_us"] = benchmark::Counter(double(bench.machine().clock.now() - start) /
                                                     1e3 / double(state.iterations()));
}

void BM_BlitToScreen(benchmark::State& state) {
  // The lambda never names the bench, but the gfx calls work on the machine and bitmaps it set up,
  // so it must live until the loop ends.
  Bench bench;
  run_emulated(state, bench, [] {
    gfx::gfx_blit_to_screen(gfx::shared_bitmap(0), 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
  });
}

void BM_BitmapCopy(benchmark::State& state) {
  Bench bench;
  run_emulated(state, bench, [] {
    gfx::bitmap_copy(gfx::shared_bitmap(1), gfx::shared_bitmap(0), 0, 0, 320, 200, 0, 0,
                     gfx::WRITE_COPY, 0);
  });
}

void BM_HostFrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(FRAME, 7), to(FRAME);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FRAME);
    // With the clobber below, makes the copied bytes count as used; otherwise the compiler could
    // drop the copy and time an empty loop.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void BM_TransparentSprites(benchmark::State& state) {
  Bench bench;
  // Selected once, before the clock is read, so the timed body holds the drawing calls alone.
  gfx::gfx_select_target(gfx::TARGET_BITMAP, gfx::shared_bitmap(0));
  run_emulated(state, bench, [&] {
    // The last sprite starts at (294, 147) and ends at (309, 162), so all 50 lie inside the bitmap
    // and none needs clipping.
    for (int i = 0; i < SPRITES; ++i)
      gfx::gfx_put_image(int16_t(i * 6), int16_t(i * 3), bench.sprite(), gfx::WRITE_TRANSPARENT,
                         KEY, 0);
  });
}

void BM_HostTransparentSprites(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME), sprite(256);
  for (uint32_t i = 0; i < 256; ++i) sprite[i] = i % 5 == 0 ? KEY : uint8_t(i);
  for (auto _ : state) {
    for (int s = 0; s < SPRITES; ++s)
      for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
          const uint8_t v = sprite[r * 16 + c];
          if (v != KEY) frame[size_t(s * 3 + r) * 320 + s * 6 + c] = v;
        }
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

void BM_FilledDots(benchmark::State& state) {
  Bench bench;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, gfx::shared_bitmap(0));
  run_emulated(state, bench, [] {
    for (int i = 0; i < SPRITES; ++i)
      gfx::gfx_filled_ellipse(int16_t(i * 6 + 5), int16_t(i * 3 + 5), 3, 3, 255);
  });
}

void BM_HostFilledDots(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME);
  for (auto _ : state) {
    // The limit 10 rather than 3 * 3 = 9 lets in points such as (3, 1), giving rows of 3, 5, 7, 7,
    // 7, 5 and 3 pixels: 37 a dot. Centres run from (5, 5) to (299, 152), so no index leaves the
    // frame.
    for (int s = 0; s < SPRITES; ++s)
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          if (dx * dx + dy * dy <= 10) frame[size_t(s * 3 + 5 + dy) * 320 + s * 6 + 5 + dx] = 255;
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

void BM_ScrollScreen(benchmark::State& state) {
  Bench bench;
  run_emulated(state, bench, [] { gfx::gfx_scroll(gfx::SCROLL_UP, 1); });
}

void BM_HostScrollMemmove(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME, 3);
  for (auto _ : state) {
    // Source and destination overlap, which memcpy does not allow. 63680 bytes move up one row and
    // the bottom row keeps its old contents.
    std::memmove(frame.data(), frame.data() + 320, FRAME - 320);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

// Draws to whichever target is current, so the same calls serve the bitmap and the screen. The
// colour wraps at 256: columns 256 to 319 repeat 0 to 63.
void put_two_rows() {
  for (uint16_t y = 100; y < 102; ++y)
    for (uint16_t x = 0; x < ROW; ++x) gfx::gfx_put_pixel(x, y, uint16_t(x & 0xFF));
}

void BM_BitmapPixels(benchmark::State& state) {
  Bench bench;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, gfx::shared_bitmap(0));
  run_emulated(state, bench, put_two_rows);
}

void BM_ScreenPixels(benchmark::State& state) {
  Bench bench;
  // No target is selected first, unlike in BM_BitmapPixels, so the pixels go to the screen.
  run_emulated(state, bench, put_two_rows);
}

void BM_HostPixels(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME);
  for (auto _ : state) {
    for (uint32_t y = 100; y < 102; ++y)
      for (uint32_t x = 0; x < ROW; ++x) frame[y * ROW + x] = uint8_t(x);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

// Registered with each host baseline ahead of the emulated work it is compared with, so that they
// print together; the memcpy serves both the copy and the blit.
BENCHMARK(BM_HostFrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitToScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostTransparentSprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransparentSprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostFilledDots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilledDots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostScrollMemmove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
