// kvbuild --icons: the desktop icon at every size of the icon theme, drawn
// from its source the same way every time, and the source as the scalable one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "art/app_icon.h"
#include "art/art_sources.h"
#include "art/rgba_image.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KvbuildIcons, EverySizeSquareWithATransparentCornerAndTheSameBytesTwice) {
  // Two separate folders, so the second run cannot reuse or overwrite what the first one wrote.
  kvtest::TempDir first, second;
  ASSERT_TRUE(art::write_icons(first.path())) << art::art_error();
  ASSERT_TRUE(art::write_icons(second.path())) << art::art_error();
  for (int size : art::ICON_SIZES) {
    SCOPED_TRACE(size);
    const fs::path file = first / art::icon_path(size);
    std::string error;
    const art::RgbaImage icon = art::load_png(file, error);
    // On a failed load the width does not match and the reader's error is printed; stopping here
    // keeps the pixel checks below inside the picture.
    ASSERT_EQ(icon.width, size) << error;
    ASSERT_EQ(icon.height, size);
    EXPECT_EQ(icon.at(0, 0).a, 0);                  // the case's rounded corner
    EXPECT_EQ(icon.at(size / 2, size / 2).a, 255);  // the screen
    // The first file has just been loaded, so this cannot be two missing files comparing equal as
    // empty strings.
    EXPECT_EQ(bytes_of(file), bytes_of(second / art::icon_path(size)));
  }
  EXPECT_EQ(art::icon_path(48), "hicolor/48x48/apps/kvdemo.png");
  // Size 0 selects the path of the scalable icon, which must be the source file byte for byte.
  EXPECT_EQ(bytes_of(first / art::icon_path(0)),
            bytes_of(std::filesystem::path(KV_SOURCE_DIR) / "art" / art::ICON_SOURCE));
}

TEST(KvbuildIcons, RefusesAMissingDirectoryAndExtraArguments) {
  kvtest::TempDir dir;
  const std::string kvbuild = kvtest::built_program("kvbuild").string();
  const kvtest::ChildResult missing =
      kvtest::run_child({kvbuild, "--icons", (dir / "none").string()});
  // Status 1 is a well-formed command that fails, 2 below a wrong command line.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kvbuild: --icons: " + (dir / "none").string() + ": no such directory\n");
  const kvtest::ChildResult extra =
      kvtest::run_child({kvbuild, "--icons", dir.path().string(), "out.vol"});
  EXPECT_EQ(extra.status, 2);
  // The extra argument must be refused before the first icon is written.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
