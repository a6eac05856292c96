#include <gtest/gtest.h>

#include "pc/crt.h"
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
  pc::crt::printf("Hi");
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
  for (int i = 0; i < 30; ++i) pc::crt::printf("line %d\r\n", i);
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

}  // namespace
