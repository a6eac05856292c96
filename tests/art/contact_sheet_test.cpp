// kvbuild --contact-sheet: one PNG of every picture, sprite and palette of a
// volume, read with the program's own readers.
#include <gtest/gtest.h>

#include <set>

#include "art/rgba_image.h"
#include "built_files/built_files.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "support/machine_fixture.h"
#include "tools/kvbuild.h"

namespace {

namespace fs = std::filesystem;

class ContactSheet : public kvtest::MachineTest {};

TEST_F(ContactSheet, ShowsEveryFileOfTheVolume) {
  std::string error;
  const fs::path sheet = drive_ / "sheet.png";
  ASSERT_TRUE(tools::write_contact_sheet(kvtest::built_files() / "kvdemo.vol", sheet, error))
      << error;
  const art::RgbaImage image = art::load_png(sheet, error);
  ASSERT_EQ(image.width, 800) << error;
  EXPECT_GT(image.height, 1000);  // seven pictures, the palettes, the title and fifteen strips
  // The pictures are opaque and colourful: far more than the sheet's grey.
  std::set<uint32_t> colours;
  for (const art::Rgba& p : image.pixels)
    colours.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
  EXPECT_GT(colours.size(), 1800u);  // 1961 when measured
}

// A volume without one of the files: no sheet, and the error names the file.
TEST_F(ContactSheet, NamesAFileTheVolumeLacks) {
  for (const auto& entry : fs::directory_iterator(kvtest::built_files() / "files"))
    if (entry.path().filename() != "face.gif")
      fs::copy_file(entry.path(), drive_ / entry.path().filename());
  machine();
  const int16_t volume = storage::volume_create("partial.vol");
  ASSERT_NE(volume, 0);
  for (const auto& entry : fs::directory_iterator(drive_.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "partial.vol") {
      ASSERT_EQ(storage::volume_import(name, name), 1) << name;
    }
  }
  storage::volume_unmount(volume);
  std::string error;
  EXPECT_FALSE(tools::write_contact_sheet(drive_ / "partial.vol", drive_ / "sheet.png", error));
  EXPECT_NE(error.find("face.gif"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(drive_ / "sheet.png"));
}

}  // namespace
