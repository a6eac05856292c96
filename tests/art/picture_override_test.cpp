// kvbuild --picture NAME=FILE.png: a user's PNG in place of a picture,
// scaled and cropped to its size and quantised into its range; bad input is
// refused before anything is written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "art/art_files.h"
#include "art/credit_pictures.h"
#include "art/face_picture.h"
#include "art/lab_texture.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/quantise.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// A PNG of a smooth two-way gradient, width x height.
fs::path write_png(const fs::path& path, int width, int height) {
  art::Canvas canvas(width, height);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 0.2, 0.1);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.3, 0.9);
  cairo_set_source(canvas.get(), p);
  cairo_paint(canvas.get());
  // The canvas's context holds its own reference to the pattern since cairo_set_source, so this
  // drops only the one made here.
  cairo_pattern_destroy(p);
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns a
  // path.
  EXPECT_TRUE(art::save_png(canvas.surface.get(), path));
  return path;
}

class PictureOverride : public kvtest::MachineTest {
 protected:
  // Overrides live outside the fixture: left in place, they would replace the pictures of later
  // tests in the same process.
  void TearDown() override {
    art::clear_picture_overrides();
    kvtest::MachineTest::TearDown();
  }
};

// The PNG's size is what the user supplies; width and height are what the scene needs, whatever
// the PNG's shape.
struct OverrideCase {
  const char* name;
  int png_width, png_height;
  bool (*make)();
  int width, height;
};

// googletest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class PictureOverrides : public PictureOverride,
                         public ::testing::WithParamInterface<OverrideCase> {};

// The PNGs differ from their targets in shape as well as size. 100 x 60 must grow by 10/3 to fill
// 320 x 200, which makes it about 333 wide, so some 13 columns have to be cropped.
TEST_P(PictureOverrides, AnotherSizeGivesAValidPictureOfTheScenesSize) {
  const OverrideCase& c = GetParam();
  std::string error;
  ASSERT_TRUE(art::set_picture_override(
      c.name, write_png(drive_ / "mine.png", c.png_width, c.png_height), error))
      << error;
  machine();
  ASSERT_TRUE(c.make());
  const std::optional<art::IndexedPicture> gif = art::read_gif(c.name, c.width, c.height);
  ASSERT_TRUE(gif);
  // The reference is the same PNG fitted to the scene's size but not quantised, so the 35 dB floor
  // leaves room for the loss to the palette, not for a different picture or crop.
  const art::RgbaImage expected =
      art::cover(art::load_png(drive_ / "mine.png", error), c.width, c.height);
  EXPECT_GE(art::psnr(expected, gif->pixels, gif->palette), 35);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureOverrides,
    ::testing::Values(OverrideCase{"face.gif", 100, 60, art::make_face_picture, 320, 200},
                      OverrideCase{"lab256.gif", 500, 90, art::make_lab_texture, 256, 256},
                      OverrideCase{"cred02.gif", 64, 640, art::make_credit_pictures, 320, 200}),
    [](const auto& info) {
      // Parameterised test names cannot contain a dot, so "face.gif" becomes "face".
      std::string n = info.param.name;
      return n.substr(0, n.find('.'));
    });

TEST_F(PictureOverride, RefusesWhatIsNotAPictureOfTheVolume) {
  write_png(drive_ / "mine.png", 10, 10);
  std::ofstream(drive_ / "text.png") << "not a picture";
  // The first two cases pair a refused name with a good PNG, the last two a good name with a bad
  // file, so each error can have only one cause.
  struct Case {
    const char* name;
    fs::path file;
    const char* says;
  } cases[] = {
      {"nothing.gif", drive_ / "mine.png", "'nothing.gif' is not a picture of the volume"},
      {"sf01.aim", drive_ / "mine.png", "'sf01.aim' is not a picture of the volume"},
      {"face.gif", drive_ / "missing.png", "no such file"},
      {"face.gif", drive_ / "text.png", "not a PNG picture"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(art::set_picture_override(c.name, c.file, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A refused call must not leave an override behind that a later make would pick up.
    EXPECT_FALSE(art::has_override(c.name));
  }
}

// The program refuses each with one line and status 2, and writes nothing.
TEST_F(PictureOverride, TheProgramRefusesBeforeWritingAnything) {
  const fs::path program = fs::path(KV_BINARY_DIR) / "kvbuild";
  if (!fs::exists(program)) GTEST_SKIP() << "kvbuild is not built";
  write_png(drive_ / "mine.png", 10, 10);
  std::ofstream(drive_ / "text.png") << "not a picture";
  const std::string out = (drive_ / "out.vol").string();
  // Besides bad names and files, these cover an argument without "=", one with an empty name, and
  // contact sheets whose directory does not exist or whose extension is not .png.
  const std::string cases[] = {
      "--picture nothing.gif=" + (drive_ / "mine.png").string(),
      "--picture face.gif=" + (drive_ / "missing.png").string(),
      "--picture face.gif=" + (drive_ / "text.png").string(),
      "--picture face.gif",
      "--picture =x.png",
      "--contact-sheet " + (drive_ / "nowhere" / "sheet.png").string(),
      "--contact-sheet " + (drive_ / "sheet.txt").string(),
  };
  for (const std::string& args : cases) {
    // Only stderr is kept, and each run overwrites the file, so the line count below belongs to
    // this command alone.
    const std::string command =
        program.string() + " " + args + " " + out + " >/dev/null 2>" + (drive_ / "err").string();
    const int raw = std::system(command.c_str());
    std::ifstream in(drive_ / "err");
    const std::string err(std::istreambuf_iterator<char>(in), {});
    // std::system returns a wait status, not the exit code; a program ended by a signal becomes -1
    // and cannot pass for status 2.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args << ": " << err;
    EXPECT_TRUE(err.starts_with("kvbuild: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(out)) << args;
    // Checks the output's directory as well, since a refused run could leave a file under another
    // name than out.vol.
    for (const auto& e : fs::directory_iterator(drive_.path()))
      EXPECT_EQ(e.path().filename().string().find(".kvbuild-"), std::string::npos)
          << args << ": " << e.path();
  }
}

}  // namespace
