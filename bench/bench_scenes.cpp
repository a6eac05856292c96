// Host cost of the scenes' frames, against plain writes of a screenful of
// memory, and the scenes in turbo from the built volume.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_setup.h"
#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "gfx/bitmap.h"
#include "gfx/bitmap_copy.h"
#include "gfx/graphics_start.h"
#include "gfx/image_transfer.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/face/fire_filter.h"
#include "scenes/lens/lens_motion.h"
#include "scenes/lens/lens_render.h"
#include "scenes/lens/lens_table_generate.h"
#include "scenes/objects/dot_objects_scene.h"
#include "scenes/objects/sprite_objects_scene.h"
#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/rotozoom/rotozoom_draw.h"
#include "scenes/rotozoom/rotozoom_draw_bent.h"
#include "scenes/scene_table.h"
#include "scenes/water/water_scene.h"
#include "scenes/water/water_table_generator.h"

namespace {

namespace fs = std::filesystem;

// Times single frames of the scenes on the host, then whole scenes played through run_demo. The
// frame benchmarks call the drawing functions directly on tables and buffers filled before the
// timed loop, so that preparation stays out of the figures. Those that need bitmaps and a screen
// first build a GraphicsMachine, which must outlive the gfx calls made after it. The turbo
// benchmarks share run_turbo, which copies the built volume to a temporary C: folder and makes a
// new machine for each pass.
void BM_WriteScreenOfMemory(benchmark::State& state) {
  std::vector<uint8_t> screen(64000);
  uint8_t v = 0;
  for (auto _ : state) {
    std::memset(screen.data(), v++, screen.size());
    // The pointer escapes here and the clobber makes its memory count as read; without the pair
    // the compiler could drop the memset, since nothing else looks at the bytes.
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteScreenOfMemory);

void BM_PlasmaFrame(benchmark::State& state) {
  pc::Machine m;
  const scenes::PlasmaWaves waves = scenes::plasma_wave_tables();
  std::vector<uint8_t> pixels(64000);
  uint16_t a = 50;
  for (auto _ : state) {
    // Stepped before use, so the first frame gets 51 and 91. The sum below is computed as int and
    // cut back to 16 bits: 65500 + 40 gives 4.
    ++a;
    scenes::plasma_draw_frame(waves, a, uint16_t(a + 40),
                              std::span<uint8_t, 64000>(pixels.data(), 64000), &m.cpu);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PlasmaFrame);

void BM_SecondPlasmaFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> table(scenes::SECOND_PLASMA_TABLE_BYTES);
  // One byte per cell, row by row, while the generator takes the column first: r = 2, c = 3 lands
  // at 515. The counters are 16 bits wide because an 8-bit one could never reach 256 and end the
  // loop.
  for (uint16_t r = 0; r < 256; ++r)
    for (uint16_t c = 0; c < 256; ++c) table[256 * r + c] = scenes::second_plasma_table_value(c, r);
  float t = 0;
  for (auto _ : state) scenes::second_plasma_draw_frame(table, scenes::second_plasma_windows(t++));
}
BENCHMARK(BM_SecondPlasmaFrame);

void BM_WaterFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> table(scenes::WATER_TABLE_BYTES);
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; ++x) {
      const uint16_t v =
          scenes::water_table_value(scenes::WATER_CENTRE_X, scenes::WATER_CENTRE_Y, x, y);
      // Entries are two bytes each, row by row: x = 5, y = 1 is entry 325, at byte 650. The copy
      // avoids writing a uint16_t through a byte buffer's pointer.
      std::memcpy(&table[2 * (320 * y + x)], &v, 2);
    }
  const scenes::RippleTable w = scenes::water_ripple_table();
  int16_t p = scenes::WATER_START_PHASE;
  for (auto _ : state) {
    scenes::water_draw_frame(w, table, 320, 200, p);
    // The phase carries over from frame to frame, so successive passes draw different ripples; the
    // cast lets it wrap however many passes are run.
    p = int16_t(p - scenes::WATER_PHASE_STEP);
  }
}
BENCHMARK(BM_WaterFrame);

// A bent frame at the far end of a pass, where the texture is walked fastest.
void BM_RotozoomFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> texture(scenes::ROTOZOOM_TEXTURE_BYTES);
  // 256 * 13 is a multiple of 256, so the first term alone would make all 256-byte rows identical.
  // The second adds 7 per row: byte 0 is 0 and byte 256 is 7.
  for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t(i * 13 + (i >> 8) * 7);
  int16_t angle = 0;
  for (auto _ : state) {
    scenes::rotozoom_draw_bent(0, 0, angle, -512, texture, 256, 256);
    angle = int16_t(angle + 2);
  }
}
BENCHMARK(BM_RotozoomFrame);

// A machine with graphics started from a driver file on a C: of its own.
class GraphicsMachine {
 public:
  // The folder name holds only the process id, so two of these alive at once would share a folder,
  // and the first destroyed would delete it under the other.
  GraphicsMachine()
      : dir_(fs::temp_directory_path() / ("kvbench-lens-" + std::to_string(::getpid()))),
        machine_(config()) {
    drivers::install_vga_driver(machine_);
    const std::vector<uint8_t> file = drivers::write_vga_driver_file();
    // The stream is a temporary, closed at the end of this statement, so the whole driver file is
    // on disk before gfx_start names it.
    std::ofstream(dir_ / "vga.drv", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    gfx::gfx_start("vga.drv", 0);
  }
  ~GraphicsMachine() { fs::remove_all(dir_); }
  pc::Machine& machine() { return machine_; }

 private:
  // Runs from the initialiser list before machine_ exists, so it may use dir_ only. It creates the
  // folder the machine is about to be given as its C: drive.
  pc::MachineConfig config() {
    fs::create_directories(dir_);
    pc::MachineConfig c;
    c.c_drive = dir_;
    return c;
  }
  // Must stay declared above machine_: members are initialised in this order, and config() reads
  // dir_.
  fs::path dir_;
  pc::Machine machine_;
};

// The whole of a lens frame as the scene runs it: the clean picture copied,
// the square saved, the lens drawn through the table, the frame shown.
void BM_LensFrame(benchmark::State& state) {
  GraphicsMachine g;
  pc::Machine& m = g.machine();
  const pc::FarPtr background = gfx::shared_bitmap(0), work = gfx::shared_bitmap(1);
  for (const pc::FarPtr b : {background, work})
    setup_must(gfx::bitmap_alloc(b, 320, 200, storage::MEM_CONVENTIONAL), "bitmap");
  std::vector<uint8_t> table(scenes::LENS_TABLE_BYTES);
  for (uint32_t i = 0; i < scenes::LENS_ENTRIES; ++i) {
    // The table is 140 entries wide, with offsets from -70 to 69 about the centre: entry 141 is
    // (-69, -69) and entry 9870 is (0, 0).
    const uint16_t e = scenes::lens_table_entry(int16_t(i % 140 - 70), int16_t(i / 140 - 70));
    std::memcpy(&table[2 * i], &e, 2);
  }
  const pc::FarPtr square = m.heap.farmalloc(39200);
  // A view past the image header, not a copy: each gfx_get_image into square changes what
  // lens_render reads through it.
  const std::span<const uint8_t> saved =
      m.mem.span(square.plus(gfx::IMAGE_HEADER_BYTES), scenes::LENS_SQUARE_PIXELS);
  const std::span<uint8_t> pixels =
      m.mem.span(gfx::bitmap_at(work)->pixels.base, scenes::LENS_WORK_PIXELS);
  scenes::LensState motion;
  for (auto _ : state) {
    // Wipes out the lens drawn in the previous pass, which would otherwise stay in work at its old
    // position.
    gfx::bitmap_copy(work, background, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY, 0);
    const scenes::LensPosition at = scenes::lens_motion(motion);
    // gfx_get_image takes no source argument, so the selected target decides what is saved; here
    // it must be the background.
    gfx::gfx_select_target(gfx::TARGET_BITMAP, background);
    gfx::gfx_get_image(at.x, at.y, int16_t(at.x + 140), int16_t(at.y + 140), square);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, work);
    scenes::lens_render(at.x, at.y, table, saved, pixels, &m.cpu);
    gfx::gfx_blit_to_screen(work, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
  }
}
BENCHMARK(BM_LensFrame);

// One frame of the dot scene: rotation, sort, 50 dots, the flame filter, the copy to the screen.
void BM_DotObjectsFrame(benchmark::State& state) {
  GraphicsMachine g;
  const pc::FarPtr frame = gfx::shared_bitmap(0);
  setup_must(gfx::bitmap_alloc(frame, scenes::DOT_BITMAP_WIDTH, scenes::DOT_BITMAP_HEIGHT,
                               storage::MEM_CONVENTIONAL),
             "bitmap");
  const scenes::ObjectShapes shapes = scenes::object_shapes();
  scenes::PointCloud cloud;
  cloud.current = shapes.cone;
  scenes::DotCourse course;
  for (auto _ : state) {
    const scenes::DotFrame f = course.next(false);
    scenes::dot_objects_frame(cloud, f, shapes[f.target], frame);
    // Restarts the course so the loop can run for any number of passes. The cloud keeps its
    // points, and so moves on from where they are.
    if (f.last) course = {};
  }
  gfx::bitmap_free(frame);
}
BENCHMARK(BM_DotObjectsFrame);

// One frame of the sprite scene: rotation, sort, the picture copied, 50 16 x 16 sprites, the copy
// to the screen.
void BM_SpriteObjectsFrame(benchmark::State& state) {
  GraphicsMachine g;
  const pc::FarPtr picture = gfx::shared_bitmap(0), work = gfx::shared_bitmap(1);
  setup_must(gfx::bitmap_alloc(picture, 320, 200, storage::MEM_CONVENTIONAL), "bitmap");
  setup_must(gfx::bitmap_alloc(work, 320, 200, storage::MEM_CONVENTIONAL), "bitmap");
  constexpr uint16_t SIDE = 16;
  const pc::FarPtr sprite = pc::c_runtime::farmalloc(gfx::IMAGE_HEADER_BYTES + SIDE * SIDE);
  std::span<uint8_t> s = g.machine().mem.span(sprite, gfx::IMAGE_HEADER_BYTES + SIDE * SIDE);
  // The header holds width and height as 16-bit values, low byte first; the pixels follow at
  // offset 4.
  s[0] = SIDE, s[1] = 0, s[2] = SIDE, s[3] = 0;
  // Every third pixel, 86 of the 256, gets the key colour, spread evenly over the sprite.
  for (int i = 0; i < SIDE * SIDE; ++i) s[4 + i] = i % 3 ? uint8_t(i) : scenes::SPRITE_KEY_COLOUR;
  const scenes::ObjectShapes shapes = scenes::object_shapes();
  scenes::PointCloud cloud;
  cloud.current = shapes.cube;
  scenes::SpriteCourse course;
  for (auto _ : state) {
    scenes::SpriteFrame f = course.next();
    // A frame marked leave is not drawn; the course starts again and its first frame is used, so
    // each pass still draws one frame.
    if (f.leave) course = {}, f = course.next();
    scenes::sprite_objects_frame(cloud, f, shapes[f.target], picture, work, sprite);
  }
  pc::c_runtime::farfree(sprite);
  gfx::bitmap_free(picture);
  gfx::bitmap_free(work);
}
BENCHMARK(BM_SpriteObjectsFrame);

// The fire's filter over its 55 rows, as each fire frame runs it on the host.
void BM_FireFilterFrame(benchmark::State& state) {
  std::vector<uint8_t> rows(scenes::fire_filter_reach(320, 55));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37);
  for (auto _ : state) {
    scenes::fire_filter_bytes(rows, 320, 55);
    // Flips the lowest bit of the last byte, so a pass does not start from exactly what the one
    // before left.
    rows[rows.size() - 1] ^= 1;
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_FireFilterFrame);

// The volume the build made, beside the bench directory.
fs::path built_volume() {
  // Found from the running program's own path, whatever the current directory: the first
  // parent_path drops the program name, the second its folder.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kvdemo.vol";
}

// The scenes of `table` as run_demo plays them from a copy of the built
// volume; the counter is emulated seconds per host second.
void run_turbo(benchmark::State& state, const demo::SceneTable& table, const char* folder) {
  const fs::path drive = fs::temp_directory_path() / folder;
  fs::create_directories(drive);
  if (!fs::exists(built_volume())) {
    // SkipWithError only marks the benchmark as failed, so the return is needed to keep the copy
    // below from throwing on the absent file.
    state.SkipWithError("kvdemo.vol not built");
    return;
  }
  // The library may call a benchmark function several times while it settles the iteration count,
  // so a copy already there has to be replaced.
  fs::copy_file(built_volume(), drive / "kvdemo.vol", fs::copy_options::overwrite_existing);
  double emulated = 0, host = 0;
  for (auto _ : state) {
    pc::MachineConfig config;
    config.c_drive = drive;
    pc::Machine m(config);
    drivers::install_vga_driver(m);
    // Taken once the machine and driver are ready, so the counter leaves their setup out, though
    // the benchmark's own time includes it.
    const auto start = std::chrono::steady_clock::now();
    demo::run_demo(table);
    host += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock counts nanoseconds. The machine is new in each pass, so its reading is added
    // whole.
    emulated += m.clock.now() / 1e9;
  }
  // A ratio of totals, not a mean of ratios: two passes of 30 emulated seconds taking 0.5 s and
  // 1.5 s give 30, not 40.
  state.counters["emulated_s_per_host_s"] = emulated / host;
  fs::remove_all(drive);
}

// Scenes 5 to 8: the plasmas and the water.
void BM_PlasmasAndWaterTurbo(benchmark::State& state) {
  const demo::SceneTable all = scenes::scene_table();
  demo::SceneTable table = demo::empty_scene_table();
  // The table counts from zero, so entries 4 to 7 are scenes 5 to 8; the others stay as
  // empty_scene_table left them.
  for (int i = 4; i < 8; ++i) table[i] = all[i];
  run_turbo(state, table, "kvbench-scenes");
}
BENCHMARK(BM_PlasmasAndWaterTurbo)->Unit(benchmark::kMillisecond);

// The whole presentation, all ten scenes.
void BM_PresentationTurbo(benchmark::State& state) {
  run_turbo(state, scenes::scene_table(), "kvbench-presentation");
}
BENCHMARK(BM_PresentationTurbo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
