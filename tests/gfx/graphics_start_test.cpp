// Starting and stopping graphics from "vga.drv": the loader's checks, the
// resident image, and driver files that are damaged or not drivers at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "gfx/gfx_fixture.h"
#include "gfx/targets.h"
#include "storage/stream.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

// Offsets inside the file the writer makes.
struct Layout {
  uint32_t mode_count_at, descriptor;
  explicit Layout(const std::vector<uint8_t>& f) {
    const uint32_t name_at = video_driver::NAME_AT;
    mode_count_at =
        name_at + uint32_t(std::strlen(reinterpret_cast<const char*>(f.data() + name_at))) + 1;
    descriptor = get16(f, mode_count_at + 2);
  }
  uint32_t routine_slot(uint32_t k) const { return video_driver::entry_at(descriptor, k); }
  static uint16_t get16(const std::vector<uint8_t>& f, uint32_t at) {
    return uint16_t(f[at] | f[at + 1] << 8);
  }
  static void put16(std::vector<uint8_t>& f, uint32_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  }
};

using GraphicsStart = GfxTest;

TEST_F(GraphicsStart, StartsMode0AndStopsBackToTextWithTheImageFreed) {
  const uint32_t free_before = machine().heap.free_bytes();
  start();
  const GraphicsState& g = graphics_state();
  EXPECT_EQ(g.active, 1);
  EXPECT_EQ(g.last_error, GFX_OK);
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);
  EXPECT_EQ(g.mode_width, 320);
  EXPECT_EQ(g.mode_height, 200);
  EXPECT_EQ(g.mode_bits_per_pixel, 8);
  EXPECT_EQ(g.mode_palette_bytes, 768);
  EXPECT_EQ(g.crtc_port, 0x3D4);
  EXPECT_EQ(g.target, TARGET_SCREEN);
  EXPECT_EQ(g.target_pointer, SCREEN_POINTER);
  EXPECT_EQ(g.viewport_width, 320);
  EXPECT_EQ(g.viewport_height, 200);
  EXPECT_EQ(std::memcmp(g.saved_palette, machine().vga.dac().data(), 768), 0);
  EXPECT_FALSE(resident_driver_name().empty());
  EXPECT_LT(machine().heap.free_bytes(), free_before);

  gfx_stop();
  EXPECT_EQ(g.active, 0);
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  EXPECT_EQ(g.mode_width, 0);
  EXPECT_EQ(g.viewport_width, 0);
  EXPECT_TRUE(resident_driver_name().empty());
  EXPECT_EQ(machine().heap.free_bytes(), free_before);
}

TEST_F(GraphicsStart, VersionUpToTheMaximumIsAccepted) {
  struct Case {
    uint16_t version;
    uint16_t result;
    uint16_t error;
  };
  for (const Case c :
       {Case{99, 1, GFX_OK}, Case{100, 1, GFX_OK}, Case{101, 0, GFX_DRIVER_TOO_NEW}}) {
    auto file = drivers::write_vga_driver_file();
    Layout::put16(file, video_driver::VERSION_AT, c.version);
    write_file("v.drv", file);
    EXPECT_EQ(gfx_start("v.drv", 0), c.result) << c.version;
    EXPECT_EQ(gfx_last_error(), c.error) << c.version;
    if (c.result) gfx_stop();
  }
}

TEST_F(GraphicsStart, ModeEqualToTheCountIsRefusedAndTheImageStaysResident) {
  const uint32_t free_before = machine().heap.free_bytes();
  EXPECT_EQ(gfx_start("vga.drv", 1), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NO_SUCH_MODE);
  EXPECT_EQ(graphics_state().active, 0);
  EXPECT_FALSE(resident_driver_name().empty());
  const uint32_t free_resident = machine().heap.free_bytes();
  EXPECT_LT(free_resident, free_before);
  gfx_stop();
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  EXPECT_EQ(machine().heap.free_bytes(), free_resident);
  // The next start uses the resident image; its stop frees it.
  start();
  EXPECT_EQ(machine().heap.free_bytes(), free_resident);
  gfx_stop();
  EXPECT_EQ(machine().heap.free_bytes(), free_before);
}

// A damaged mode table: the screen would not fit the 64 KB window at A000,
// so every drawing would run outside video memory (and a scene's loop over
// 65535 rows would run for hours). It is refused as a damaged file.
TEST_F(GraphicsStart, AModeOfNoSizeOrLargerThanTheVideoWindowIsRefused) {
  struct Case {
    const char* what;
    uint32_t word;  // 0 width, 1 height, 2 bits per pixel
    uint16_t value;
    uint16_t error;
  };
  const Case cases[] = {
      {"height FFFFh", 1, 0xFFFF, GFX_BAD_SIGNATURE},
      {"width 32768", 0, 32768, GFX_BAD_SIGNATURE},
      {"height 0", 1, 0, GFX_BAD_SIGNATURE},
      {"no bits per pixel", 2, 0, GFX_BAD_SIGNATURE},
      {"320 x 204, within the window", 1, 204, GFX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = drivers::write_vga_driver_file();
    Layout::put16(file, Layout(file).descriptor + 2 * c.word, c.value);
    write_file("bad.drv", file);
    const uint32_t free_before = machine().heap.free_bytes();
    EXPECT_EQ(gfx_start("bad.drv", 0), c.error == GFX_OK ? 1 : 0);
    EXPECT_EQ(gfx_last_error(), c.error);
    EXPECT_EQ(graphics_state().active, c.error == GFX_OK ? 1 : 0);
    if (c.error == GFX_OK) gfx_stop();
    EXPECT_EQ(machine().heap.free_bytes(), free_before);
    EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
    EXPECT_FALSE(machine().faults.any());
  }
}

TEST_F(GraphicsStart, ASecondStartWithTheSameNameUsesTheResidentImage) {
  start();
  const uint32_t free_started = machine().heap.free_bytes();
  // Same header, but every routine entry now points at nothing: only a
  // second read of the whole file would see that.
  auto file = drivers::write_vga_driver_file();
  const Layout layout(file);
  for (uint32_t k = 0; k < DRIVER_ENTRIES; ++k) Layout::put16(file, layout.routine_slot(k), 0xFFF0);
  write_file("vga.drv", file);
  start();
  EXPECT_EQ(machine().heap.free_bytes(), free_started);
  EXPECT_EQ(graphics_state().active, 1);
  gfx_stop();
}

TEST_F(GraphicsStart, StopKeepsTheLastErrorAndASecondStopReportsNotActive) {
  start();
  gfx_set_viewport(0, 0, 320, 10);
  ASSERT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  gfx_stop();
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  gfx_stop();
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
}

TEST_F(GraphicsStart, AMissingFileLeavesTheStreamStatus) {
  EXPECT_EQ(gfx_start("absent.drv", 0), 0);
  const uint16_t error = gfx_last_error();
  EXPECT_GT(error, storage::STREAM_OK);
  EXPECT_LE(error, storage::STREAM_NO_MEMORY);
  EXPECT_EQ(graphics_state().active, 0);
}

TEST_F(GraphicsStart, AFailedInitialisationLeavesGraphicsStoppedAndTheImageResident) {
  machine().routines.set(drivers::vga_routine_id(DRV_INIT),
                         [](pc::Regs& r, std::span<const uint16_t>) { r.ax = 0; });
  EXPECT_EQ(gfx_start("vga.drv", 0), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  EXPECT_EQ(graphics_state().active, 0);
  EXPECT_FALSE(resident_driver_name().empty());
}

TEST_F(GraphicsStart, ADriverOfAnotherNameReplacesTheResidentImage) {
  const uint32_t free_before = machine().heap.free_bytes();
  start();
  const uint32_t free_one = machine().heap.free_bytes();
  auto file = drivers::write_vga_driver_file();
  file[10] = 'X';  // another name, same length
  write_file("other.drv", file);
  ASSERT_EQ(gfx_start("other.drv", 0), 1);
  EXPECT_EQ(resident_driver_name()[0], 'X');
  EXPECT_EQ(machine().heap.free_bytes(), free_one);
  gfx_stop();
  EXPECT_EQ(machine().heap.free_bytes(), free_before);
}

// Files that are not drivers of this form: each is refused with a clean code,
// leaves nothing resident, calls none of its routines and faults nothing.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  uint16_t error;
};

TEST_F(GraphicsStart, DamagedDriverFilesFailCleanly) {
  const Damage damages[] = {
      {"fifth signature byte not 8", [](auto& f) { f[4] = 9; }, GFX_BAD_SIGNATURE},
      {"not a driver at all", [](auto& f) { std::fill(f.begin(), f.end(), 'A'); },
       GFX_BAD_SIGNATURE},
      {"name without terminator", [](auto& f) { std::fill(f.begin() + 10, f.begin() + 300, 'n'); },
       GFX_BAD_SIGNATURE},
      // The header is read as 300 bytes: a shorter file fails that read.
      {"truncated inside the header", [](auto& f) { f.resize(40); }, storage::STREAM_READ_ERROR},
      {"truncated inside the last stub",
       [](auto& f) { f.resize(Layout::get16(f, Layout(f).routine_slot(33)) + 3); },
       GFX_BAD_SIGNATURE},
      {"descriptor past the end",
       [](auto& f) { Layout::put16(f, Layout(f).mode_count_at + 2, 0xFF00); }, GFX_BAD_SIGNATURE},
      {"descriptor overlapping the end",
       [](auto& f) { Layout::put16(f, Layout(f).mode_count_at + 2, uint16_t(f.size() - 40)); },
       GFX_BAD_SIGNATURE},
      {"routine offset past the end",
       [](auto& f) { Layout::put16(f, Layout(f).routine_slot(8), 0xFFFF); }, GFX_BAD_SIGNATURE},
      {"routine offset at the header",
       [](auto& f) { Layout::put16(f, Layout(f).routine_slot(0), 0x0010); }, GFX_BAD_SIGNATURE},
      {"stub naming no routine",
       [](auto& f) {
         const uint32_t at = Layout::get16(f, Layout(f).routine_slot(15));
         Layout::put16(f, at + 2, 0x3FFE);
       },
       GFX_BAD_SIGNATURE},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    auto file = drivers::write_vga_driver_file();
    d.apply(file);
    write_file("bad.drv", file);
    const uint32_t free_before = machine().heap.free_bytes();
    EXPECT_EQ(gfx_start("bad.drv", 0), 0);
    EXPECT_EQ(gfx_last_error(), d.error);
    EXPECT_EQ(graphics_state().active, 0);
    EXPECT_TRUE(resident_driver_name().empty());
    EXPECT_EQ(machine().heap.free_bytes(), free_before);
    EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
  }
  // A sound driver still starts afterwards.
  start();
  gfx_stop();
}

// Bytes of the header, the descriptor and the code changed at random (a
// fixed seed): every start ends with a result and a known code, on a fresh
// machine each time. A file that is still of the driver's form but whose
// entries name the wrong routines may make those routines fault the machine,
// as it would crash a real one; the host never does.
TEST_F(GraphicsStart, RandomlyDamagedFilesEndWithAKnownCode) {
  std::mt19937 random(1994);
  const auto good = drivers::write_vga_driver_file();
  for (int round = 0; round < 200; ++round) {
    auto file = good;
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) file[random() % file.size()] = uint8_t(random());
    write_file("bad.drv", file);
    pc::MachineConfig config;
    config.c_drive = drive_.path();
    pc::Machine m(config);
    drivers::install_vga_driver(m);
    const uint16_t result = gfx_start("bad.drv", 0);
    const uint16_t error = gfx_last_error();
    if (result == 1) {
      EXPECT_EQ(error, GFX_OK);
      gfx_stop();
      EXPECT_EQ(m.vga.mode(), pc::VideoMode::TEXT_80X25);
    } else {
      EXPECT_TRUE((error >= GFX_NO_MEMORY && error <= GFX_NOT_ACTIVE) ||
                  (error > storage::STREAM_OK && error <= storage::STREAM_NO_MEMORY))
          << "round " << round << ": " << error;
    }
  }
}

TEST_F(GraphicsStart, ForwardingEntriesReachTheDriverOnlyWhenItIsThere) {
  EXPECT_EQ(gfx_passthrough_7(), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  EXPECT_EQ(gfx_passthrough_19(), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
  start();
  for (auto forward : {gfx_passthrough_7, gfx_passthrough_19, gfx_passthrough_23,
                       gfx_passthrough_26, gfx_passthrough_31}) {
    graphics_state().last_error = 0;
    EXPECT_EQ(forward(), 0);
    EXPECT_EQ(gfx_last_error(), GFX_OK);
  }
  gfx_stop();
  // The table still names the freed image: nothing may be called through it.
  EXPECT_EQ(gfx_passthrough_7(), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
}

}  // namespace
