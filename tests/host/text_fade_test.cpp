// The start-up text fading to black as a recording shows it: the first scene
// fades the DAC through the video BIOS, and text mode is drawn through the
// attribute controller and the DAC, so the recorded text darkens with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/vga/vga_driver.h"
#include "host_test_support.h"
#include "pc/machine.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "support/machine_fixture.h"

namespace {

constexpr size_t LUMA_BYTES = 640 * 400;
constexpr size_t FRAME_BYTES =
    6 + LUMA_BYTES * 3 / 2;  // "FRAME\n", Y, then U and V at a quarter each
constexpr uint8_t BLACK_LUMA = 16;

// The brightest luma of every frame of a .y4m recording.
std::vector<uint8_t> brightest_per_frame(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> brightest;
  for (size_t at = bytes.find('\n') + 1; at + FRAME_BYTES <= bytes.size(); at += FRAME_BYTES) {
    const auto luma = bytes.begin() + std::ptrdiff_t(at + 6);
    brightest.push_back(uint8_t(*std::max_element(
        luma, luma + LUMA_BYTES, [](char a, char b) { return uint8_t(a) < uint8_t(b); })));
  }
  return brightest;
}

// With a volume that holds only the driver the first scene fades the text,
// starts graphics and finds no picture: it stops graphics, and its line
// comes in text mode with the mode's colours back.
TEST(TextFade, TheRecordedTextDarkensToBlackThenTheFailureLineShows) {
  kvtest::TempDir c_drive, out;
  {
    pc::MachineConfig config;
    config.c_drive = c_drive.path();
    pc::Machine m(config);
    const std::vector<uint8_t> driver = drivers::write_vga_driver_file();
    std::ofstream(c_drive / "vga.drv", std::ios::binary)
        .write(reinterpret_cast<const char*>(driver.data()), std::streamsize(driver.size()));
    const int16_t volume = storage::volume_create("kvdemo.vol");
    storage::volume_import("vga.drv", "vga.drv");
    storage::volume_unmount(volume);
    std::filesystem::remove(c_drive / "vga.drv");
  }
  const auto r = hosttest::run_kvdemo(
      {"--record", (out / "fade.y4m").string(), "--dir", c_drive.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> brightest = brightest_per_frame(out / "fade.y4m");
  ASSERT_GT(brightest.size(), 100u) << "the run lasts past the fade";
  const uint8_t text = brightest.front();
  ASSERT_GT(text, 100) << "the speed test line shows";
  // Down, one step at a time, to black, and up again once the line is printed.
  const auto first_dim =
      std::find_if(brightest.begin(), brightest.end(), [&](uint8_t l) { return l < text; });
  const auto black = std::find(first_dim, brightest.end(), BLACK_LUMA);
  ASSERT_NE(black, brightest.end()) << "the text reaches black";
  EXPECT_TRUE(std::is_sorted(first_dim, black, std::greater<>())) << "the fade never brightens";
  EXPECT_GT(black - first_dim, 30) << "one unit of the DAC each 10 ms, a frame each 14 ms";
  EXPECT_EQ(brightest.back(), text) << "the failure line in the text mode's colours";
  EXPECT_NE(r.out.find("Can't open file face.gif !"), std::string::npos);
}

}  // namespace
