/*
 * Sets up an emulated machine for a scene test, takes it down afterwards and supplies the pictures
 * and hashes that tests compare. start comes first: it fills a temporary C: with the scene files
 * and starts the services, and the helpers that read pictures, memory or the screen then use that
 * machine. Damage to files belongs after start and before pack_into_volume, which removes the
 * loose files. While a scene runs, the machine hands frames to ProbeHost, which hashes them at the
 * probe times. TearDown stops the services and turns machine faults into test failures.
 */
#include "scene_fixture.h"

#include <fstream>
#include <tuple>

#include "built_files/built_files.h"
#include "demo/speed_probe.h"
#include "demo/task_service.h"
#include "demo/timer_service.h"
#include "drivers/vga/vga_driver.h"
#include "gfx/bitmap.h"
#include "gfx/targets.h"
#include "image/gif_file.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"

namespace scenetest {

namespace fs = std::filesystem;

const fs::path& scene_files() {
  static const fs::path files = kvtest::built_files() / "files";
  return files;
}

// Leaves the screen as the drawing target and the bitmap freed. If the bitmap can't be allocated
// the picture comes back empty, so comparing it with a real screen fails.
Picture decode_picture(const char* name, uint16_t width, uint16_t height) {
  Picture p;
  const pc::FarPtr bitmap = gfx::shared_bitmap(0);
  if (!gfx::bitmap_alloc(bitmap, width, height, storage::MEM_CONVENTIONAL)) return p;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
  image::GifFile* gif = image::gif_open(nullptr, name);
  EXPECT_TRUE(gif && gif->gif_status == image::GIF_OK && image::gif_read(*gif)) << name;
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::Bitmap* b = gfx::bitmap_at(bitmap);
  const std::span<uint8_t> pixels =
      pc::machine().mem.span(b->pixels.base, uint32_t(width) * height);
  p.pixels.assign(pixels.begin(), pixels.end());
  p.palette.assign(b->palette, b->palette + 768);
  gfx::bitmap_free(bitmap);
  return p;
}

// Pixels come first, then the palette, then the rows' palettes; another order would change the
// hashes stored in the scene tests.
uint64_t frame_hash(const pc::Frame& frame) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  auto mix_palette = [&](const pc::Palette& palette) {
    for (const pc::Rgb& c : palette) mix(c.r), mix(c.g), mix(c.b);
  };
  for (uint8_t p : frame.pixels) mix(p);
  mix_palette(frame.palette);
  // A palette changed during the frame: each row's as well.
  if (!frame.row_palette.empty())
    for (int y = 0; y < frame.height; ++y) mix_palette(frame.palette_of_row(y));
  return h;
}

void ProbeHost::present(const pc::Frame& frame) {
  // One frame can pass more than one probe time: with 1 s and 2 s pending, a frame at 2.1 s is
  // hashed twice, so hashes keeps one entry for each time passed.
  while (next_ < probe_ns.size() && frame.time_ns >= probe_ns[next_]) {
    hashes.push_back(frame_hash(frame));
    ++next_;
  }
}

pc::Machine& SceneTest::start(uint32_t factor, std::initializer_list<const char*> without,
                              const char* profile) {
  for (const auto& entry : fs::directory_iterator(scene_files()))
    fs::copy_file(entry.path(), drive_ / entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  for (const char* name : without) fs::remove(drive_ / name);
  pc::MachineConfig config;
  if (*profile) config.profile = pc::find_profile(profile);
  config.c_drive = drive_.path();
  config.host = &host_;
  machine_ = std::make_unique<pc::Machine>(config);
  drivers::install_vga_driver(*machine_);
  EXPECT_TRUE(demo::task_service_start(demo::DEMO_TASK_SLOTS));
  EXPECT_EQ(demo::interrupt_stack_alloc(demo::INTERRUPT_STACK_BYTES), demo::TIMER_OK);
  demo::timer_hook();
  demo::timer_set_mode(demo::TIMER_DISPATCH_MODE);
  demo::set_speed_factor(factor);
  return *machine_;
}

void SceneTest::pack_into_volume() {
  // The names are gathered before the volume is created, so kvdemo.vol is not imported into
  // itself.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(drive_.path()))
    files.push_back(entry.path().filename());
  volume_ = storage::volume_create("kvdemo.vol");
  ASSERT_NE(volume_, 0);
  for (const fs::path& name : files) {
    ASSERT_EQ(storage::volume_import(name.string(), name.string()), 1) << name;
    fs::remove(drive_ / name.string());  // only the volume has it now
  }
}

void SceneTest::TearDown() {
  if (!machine_) return;
  if (volume_) storage::volume_unmount(volume_);
  demo::timer_set_mode(demo::TIMER_COUNT_MODE);
  demo::interrupt_stack_free();
  demo::task_service_stop();
  demo::timer_unhook();
  // Read before the reset below destroys the machine that holds them.
  for (const std::string& f : machine_->faults.messages()) ADD_FAILURE() << "machine fault: " << f;
  machine_.reset();
}

void SceneTest::shorten(const char* name, uintmax_t n) { fs::resize_file(drive_ / name, n); }

void SceneTest::damage_end(const char* name) {
  // Opening for input as well as output keeps the file's contents; output alone would empty it.
  std::fstream f(drive_ / name, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(-2, std::ios::end);
  f.write("\xFF\xFF", 2);
}

storage::MemoryStats SceneTest::memory() const {
  storage::MemoryStats s{};
  std::ignore = storage::memory_stats(s);  // without EMS the expanded fields are 0
  return s;
}

std::vector<uint8_t> SceneTest::screen() const {
  const std::span<uint8_t> s = machine_->mem.span_linear(pc::VGA_GRAPHICS_BASE, 64000);
  return {s.begin(), s.end()};
}

std::vector<uint8_t> SceneTest::dac() const {
  return {machine_->vga.dac().begin(), machine_->vga.dac().end()};
}

}  // namespace scenetest
