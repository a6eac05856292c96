#include <gtest/gtest.h>

#include <memory>

#include "pc/c_runtime.h"
#include "support/machine_fixture.h"

namespace {

class VgaTest : public kvtest::MachineTest {
 protected:
  void set_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    machine().cpu.interrupt(0x10, r);
  }
  void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    auto& io = machine().io;
    io.out8(0x3C8, index), io.out8(0x3C9, red), io.out8(0x3C9, green), io.out8(0x3C9, blue);
  }
};

TEST_F(VgaTest, DacAutoIncrementsAndMasksToSixBits) {
  auto& io = machine().io;
  io.out8(0x3C8, 254);
  for (uint8_t v : {1, 2, 3, 4, 5, 0xFF, 7, 8, 9}) io.out8(0x3C9, v);  // 254, 255, then wraps to 0
  io.out8(0x3C7, 254);
  EXPECT_EQ(io.in8(0x3C7), 3) << "DAC state after a read index";
  std::vector<int> back;
  for (int i = 0; i < 9; ++i) back.push_back(io.in8(0x3C9));
  EXPECT_EQ(back, (std::vector<int>{1, 2, 3, 4, 5, 0x3F, 7, 8, 9}));
}

TEST_F(VgaTest, Mode13FrameShowsVideoMemoryThroughThePalette) {
  pc::Machine& m = machine();
  set_mode(0x13);
  set_dac(7, 63, 0, 32);
  m.video.write8(pc::VGA_GRAPHICS_BASE + 320 * 10 + 5, 7);
  const pc::Frame& f = m.vga.build_frame();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 200);
  EXPECT_EQ(f.pixels[320 * 10 + 5], 7);
  EXPECT_EQ(f.colour_at(5, 10), (pc::Rgb{255, 0, 130}));
  m.io.out8(0x3C6, 0x03);  // pel mask: index 7 shows entry 3
  EXPECT_EQ(m.vga.build_frame().colour_at(5, 10), m.vga.build_frame().palette[3]);
}

TEST_F(VgaTest, SettingTheModeClearsVideoMemoryUnlessAsked) {
  pc::Machine& m = machine();
  set_mode(0x13);
  m.video.write8(pc::VGA_GRAPHICS_BASE + 100, 9);
  set_mode(0x93);
  EXPECT_EQ(m.mem.read8_linear(pc::VGA_GRAPHICS_BASE + 100), 9);
  set_mode(0x13);
  EXPECT_EQ(m.mem.read8_linear(pc::VGA_GRAPHICS_BASE + 100), 0);
}

TEST_F(VgaTest, TextGoesThroughAttributeControllerToTheDac) {
  pc::Machine& m = machine();
  pc::c_runtime::printf("Hi");
  EXPECT_EQ(m.mem.read16_linear(pc::VGA_TEXT_BASE), 0x0700 | 'H');
  const pc::Frame& f = m.vga.build_frame();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  // Light grey (attribute 7) goes through palette register 7 to DAC entry 7.
  bool found = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) found |= f.pixels[y * 720 + x] == 7;
  EXPECT_TRUE(found);
  set_dac(7, 0, 0, 0);  // fading the DAC fades the text
  EXPECT_EQ(m.vga.build_frame().palette[7], (pc::Rgb{0, 0, 0}));
  EXPECT_EQ(f.cursor_col, 2);
  EXPECT_EQ(f.cursor_row, 0);
}

TEST_F(VgaTest, AttributeFlipFlopAndBlanking) {
  auto& io = machine().io;
  io.in8(0x3DA);
  io.out8(0x3C0, 0x07);  // index 7 with the palette source bit clear: screen blanked
  io.out8(0x3C0, 0x3F);
  EXPECT_TRUE(machine().vga.blanked());
  EXPECT_EQ(machine().vga.build_frame().palette[7], (pc::Rgb{}));
  io.in8(0x3DA);
  io.out8(0x3C0, 0x20);
  EXPECT_FALSE(machine().vga.blanked());
  EXPECT_EQ(machine().vga.attribute(7), 0x3F);
}

TEST_F(VgaTest, TeletypeScrollsAtTheBottom) {
  pc::Machine& m = machine();
  for (int i = 0; i < 30; ++i) pc::c_runtime::printf("line %d\r\n", i);
  // 30 lines and a final new line on 25 rows: "line 6" is now at the top.
  EXPECT_EQ(m.mem.read8_linear(pc::VGA_TEXT_BASE + 5 * 2), '6');
  EXPECT_EQ(m.mem.read16(pc::BDA_CURSOR_POS), 24 << 8);
}

TEST_F(VgaTest, RetraceBitAndFramesFollowTheDotClock) {
  pc::Machine& m = machine();
  // Retrace of frame 0 starts at line 412: 412 * 800 dots at 25.175 MHz.
  const uint64_t retrace = pc::vga_time_of_dot(412 * 800);
  m.clock.advance_to(retrace - 5000);  // the port read itself takes a microsecond
  EXPECT_FALSE(m.io.in8(0x3DA) & 0x08);
  EXPECT_TRUE(m.io.in8(0x3DA) & 0x01) << "blanking below line 400";
  m.clock.advance_to(retrace + 1000);
  EXPECT_TRUE(m.io.in8(0x3DA) & 0x08);
  EXPECT_EQ(m.vga.frames(), 1u);
  m.clock.advance_to(pc::NS_PER_SECOND * 10);
  EXPECT_EQ(m.vga.frames(), 700u) << "70.086 Hz: the 701st retrace begins at 10.0008 s";
}

struct FrameCounter : kvtest::CapturingHost {
  bool wants_frames() const override { return true; }
  void present(const pc::Frame& f) override { last = f.number, ++presented; }
  uint64_t last = 0, presented = 0;
};

TEST(VgaHost, HostGetsAFrameAtEveryRetrace) {
  FrameCounter host;
  pc::MachineConfig config;
  config.host = &host;
  kvtest::TempDir dir;
  config.c_drive = dir.path();
  pc::Machine m(config);
  m.clock.advance_to(pc::NS_PER_SECOND);
  EXPECT_EQ(host.presented, 70u);
  EXPECT_EQ(host.last, 70u);
}

// --- frames line by line ---------------------------------------------------

// Keeps the colour of every pixel of every frame, as the host saw them.
struct KeepingHost : kvtest::CapturingHost {
  bool composing = true;
  bool wants_frames() const override { return true; }
  bool follows_frames() const override { return composing; }
  void present(const pc::Frame& f) override {
    std::vector<pc::Rgb>& colours = frames.emplace_back();
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) colours.push_back(f.colour_at(x, y));
  }
  // In the last frame (320 x 200).
  pc::Rgb at(int x, int y) const { return frames.back()[size_t(y) * 320 + size_t(x)]; }
  std::vector<std::vector<pc::Rgb>> frames;
};

constexpr uint64_t DOTS_PER_FRAME = pc::VGA_DOTS_PER_LINE * pc::VGA_LINES_PER_FRAME;
constexpr pc::Rgb BLACK{}, RED{255, 0, 0}, BLUE{0, 0, 255};

class LineByLine : public ::testing::Test {
 protected:
  // Mode 13h with entry 1 red, entry 2 blue, the screen black; then the
  // machine waits for the retrace before picture 10.
  void start(const char* profile = "") {
    pc::MachineConfig config;
    if (*profile) config.profile = pc::find_profile(profile);
    config.c_drive = dir_.path();
    config.host = &host_;
    machine_ = std::make_unique<pc::Machine>(config);
    pc::Regs r;
    r.ax = 0x13;
    m().cpu.interrupt(0x10, r);
    set_dac(1, 63, 0, 0);
    set_dac(2, 0, 0, 63);
    m().clock.advance_to(row_start(9, 199) + 1);
  }
  pc::Machine& m() { return *machine_; }
  void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    m().io.out8(0x3C8, index), m().io.out8(0x3C9, red), m().io.out8(0x3C9, green),
        m().io.out8(0x3C9, blue);
  }
  // When the beam begins row `row` (two scan lines each) of picture `picture`.
  static uint64_t row_start(uint64_t picture, int row) {
    return pc::vga_time_of_dot(picture * DOTS_PER_FRAME +
                               uint64_t(row) * 2 * pc::VGA_DOTS_PER_LINE);
  }
  // Runs to the retrace after picture 10: the host has its frame.
  void show_picture_10() {
    m().clock.advance_to(pc::vga_time_of_dot(10 * DOTS_PER_FRAME + 412 * pc::VGA_DOTS_PER_LINE) +
                         1);
  }
  void fill_row(int y, uint8_t colour) {
    for (int x = 0; x < 320; ++x)
      m().mem.raw()[pc::VGA_GRAPHICS_BASE + uint32_t(y) * 320 + uint32_t(x)] = colour;
  }

  kvtest::TempDir dir_;
  KeepingHost host_;
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(LineByLine, AWriteShowsInTheRowsTheBeamHasNotReached) {
  start();
  m().clock.advance_to(row_start(10, 100));
  // A write that lands as the beam begins row 100 is in that row; one that
  // lands after, in the rows below only.
  m().video.write8(pc::VGA_GRAPHICS_BASE + 320 * 100 + 5, 1);  // lands 100 ns after the row began
  m().video.write8(pc::VGA_GRAPHICS_BASE + 320 * 150 + 5, 1);
  m().video.write8(pc::VGA_GRAPHICS_BASE + 320 * 50 + 5, 1);
  show_picture_10();
  EXPECT_EQ(host_.at(5, 100), BLACK) << "the beam had begun row 100";
  EXPECT_EQ(host_.at(5, 150), RED);
  EXPECT_EQ(host_.at(5, 50), BLACK) << "row 50 was passed before the write";
  // The next frame has all three.
  m().clock.advance_to(m().clock.now() + 15'000'000);
  EXPECT_EQ(host_.at(5, 100), RED);
  EXPECT_EQ(host_.at(5, 50), RED);
}

// The whole screen filled with colour 1 while the beam draws row 100: the
// fill runs from the top at 8 us a row (80 dword transfers of 100 ns) while
// the beam takes 63.6 us a row, so it overtakes the beam where
// 8 (r + 1) <= 63.6 (r - 100), at row 115. Without composing, the frame is
// the screen at the retrace, all filled.
TEST_F(LineByLine, AFillDuringDisplayTearsWhereItOvertakesTheBeam) {
  for (const bool composing : {true, false}) {
    host_.composing = composing;
    start();
    m().clock.advance_to(row_start(10, 100));
    m().video.fill(pc::VGA_GRAPHICS_BASE, 1, 64000);
    show_picture_10();
    int first_red = -1;
    for (int y = 0; y < 200 && first_red < 0; ++y)
      if (host_.at(0, y) == RED) first_red = y;
    EXPECT_EQ(first_red, composing ? 115 : 0) << (composing ? "composing" : "not composing");
    for (int y = first_red; y < 200; ++y) ASSERT_EQ(host_.at(319, y), RED) << y;
  }
}

// On 8-bit ISA a row takes 240 us to fill, almost four beam rows: the beam
// outruns the writer, and the tear rolls down the frames. Row r is filled
// 240 (r + 1) us after the start, and the beam begins it in the frame k
// after 14268 k + 63.6 r us: the frames show rows 0-80, then 0-161.
TEST_F(LineByLine, ASlowFillRollsDownTheFrames) {
  start("386dx-40");
  m().clock.advance_to(row_start(10, 0));
  const size_t before = host_.frames.size();
  m().video.fill(pc::VGA_GRAPHICS_BASE, 1, 64000);  // 48 ms: three retraces come while it runs
  std::vector<int> red_rows;
  for (size_t f = before; f < host_.frames.size(); ++f) {
    int red = 0;
    for (int y = 0; y < 200; ++y) red += host_.frames[f][size_t(y) * 320] == RED;
    red_rows.push_back(red);
  }
  EXPECT_EQ(red_rows, (std::vector<int>{0, 81, 162}));
}

TEST_F(LineByLine, APaletteWriteShowsFromTheNextRowDown) {
  start();
  for (int y = 0; y < 200; ++y) fill_row(y, 1);
  m().clock.advance_to(row_start(10, 120) + 10'000);  // inside row 120
  set_dac(1, 0, 0, 63);
  show_picture_10();
  EXPECT_EQ(host_.at(0, 0), RED);
  EXPECT_EQ(host_.at(0, 120), RED);
  EXPECT_EQ(host_.at(0, 121), BLUE);
  EXPECT_EQ(host_.at(0, 199), BLUE);
}

TEST_F(LineByLine, BlankingTheScreenDuringDisplayBlacksTheRowsBelow) {
  start();
  for (int y = 0; y < 200; ++y) fill_row(y, 2);
  m().clock.advance_to(row_start(10, 60) + 10'000);
  m().io.in8(0x3DA);
  m().io.out8(0x3C0, 0x00);  // palette address source clear: blank
  m().clock.advance_to(row_start(10, 140) + 10'000);
  m().io.in8(0x3DA);
  m().io.out8(0x3C0, 0x20);
  show_picture_10();
  EXPECT_EQ(host_.at(0, 60), BLUE);
  EXPECT_EQ(host_.at(0, 61), BLACK);
  EXPECT_EQ(host_.at(0, 140), BLACK);
  EXPECT_EQ(host_.at(0, 141), BLUE);
}

// A string of DAC writes and reads (rep outsb / insb) is exactly that many
// accesses one by one: each row of the frames shows the palette as it stood
// when the beam began it, a retrace and its frame come between two of the
// accesses, and the clock and the access count end where the single
// accesses leave them.
TEST_F(LineByLine, DacStringsAreTheirAccessesOneByOne) {
  struct Run {
    std::vector<std::vector<pc::Rgb>> frames;
    std::vector<uint8_t> read;
    uint64_t now, accesses;
  };
  auto run = [&](const char* profile, bool strings) {
    host_.frames.clear();
    start(profile);
    for (int y = 0; y < 200; ++y) fill_row(y, uint8_t(y));
    m().clock.advance_to(row_start(10, 150) + 10'000);
    std::vector<uint8_t> out(768 * 12), in(768 * 12);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 + i / 768);
    m().io.out8(0x3C8, 0);
    if (strings) {
      m().io.out8_string(0x3C9, out);
      m().io.out8(0x3C7, 5);
      m().io.in8_string(0x3C9, in);
    } else {
      for (uint8_t v : out) m().io.out8(0x3C9, v);
      m().io.out8(0x3C7, 5);
      for (uint8_t& v : in) v = m().io.in8(0x3C9);
    }
    m().clock.advance_to(m().clock.now() + 30'000'000);
    return Run{host_.frames, in, m().clock.now(), m().io.accesses()};
  };
  for (const char* profile : {"", "386dx-40"}) {
    const Run one = run(profile, false), strings = run(profile, true);
    EXPECT_GE(one.frames.size(), 13u) << profile << ": the accesses span retraces";
    EXPECT_TRUE(one.frames == strings.frames) << profile;
    EXPECT_EQ(one.read, strings.read) << profile;
    EXPECT_EQ(one.now, strings.now) << profile;
    EXPECT_EQ(one.accesses, strings.accesses) << profile;
  }
}

TEST_F(LineByLine, TheStartAddressTakesEffectAtTheNextFrame) {
  start();
  fill_row(0, 1);
  fill_row(1, 2);
  m().clock.advance_to(row_start(10, 50));
  m().io.out8(0x3D4, 0x0D), m().io.out8(0x3D5, 80);  // one row down (80 double words)
  show_picture_10();
  EXPECT_EQ(host_.at(0, 0), RED) << "latched at the retrace before";
  m().clock.advance_to(m().clock.now() + 15'000'000);
  EXPECT_EQ(host_.at(0, 0), BLUE);
}

}  // namespace
