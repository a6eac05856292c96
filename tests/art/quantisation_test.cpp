// Quantisation keeps the picture: each GIF of the volume, shown through its
// 6-bit palette, against the true-colour render it was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/credit_pictures.h"
#include "art/face_picture.h"
#include "art/lab_texture.h"
#include "art/picture_files.h"
#include "art/quantise.h"
#include "art_test_support.h"

namespace {

struct PsnrCase {
  const char* name;
  int width, height;
  double floor_db;  // measured (face 42.0, lab256 43.1, credits 42.0 to 43.7 dB in half the
                    // palette each), less a margin
};

void PrintTo(const PsnrCase& c, std::ostream* os) { *os << c.name; }

class Quantisation : public arttest::BuiltArtTest,
                     public ::testing::WithParamInterface<PsnrCase> {};

TEST_P(Quantisation, KeepsThePictureAbovePsnrFloor) {
  const PsnrCase& c = GetParam();
  const std::string name = c.name;
  const std::optional<art::RgbaImage> render = name == "face.gif"     ? art::face_render()
                                               : name == "lab256.gif" ? art::lab_texture_render()
                                                                      : art::credit_render(name);
  ASSERT_TRUE(render) << art::art_error();
  const std::optional<art::IndexedPicture> gif = art::read_gif(c.name, c.width, c.height);
  ASSERT_TRUE(gif);
  const double db = art::psnr(*render, gif->pixels, gif->palette);
  EXPECT_GE(db, c.floor_db);
  RecordProperty("psnr_db", std::to_string(db));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Quantisation,
                         ::testing::Values(PsnrCase{"face.gif", 320, 200, 40},
                                           PsnrCase{"lab256.gif", 256, 256, 41},
                                           PsnrCase{"cred01.gif", 320, 200, 41},
                                           PsnrCase{"cred02.gif", 320, 200, 41},
                                           PsnrCase{"cred03.gif", 320, 200, 41}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

// The measure itself, through the DAC's widening of 6-bit components.
TEST(Psnr, MeasuresTheErrorOfThePalette) {
  art::RgbaImage render(4, 4, {252, 0, 128, 255});
  art::PaletteData palette{};
  palette[3] = 63, palette[5] = 32;  // entry 1: (255, 0, 130) on the DAC
  const std::vector<uint8_t> ones(16, 1);
  const double expected = 10 * std::log10(255.0 * 255.0 / ((9.0 + 4.0) / 3));
  EXPECT_NEAR(art::psnr(render, ones, palette), expected, 1e-9);
  render.pixels[0] = {0, 0, 0, 0};  // clear pixels are not counted
  EXPECT_NEAR(art::psnr(render, ones, palette), expected, 1e-9);
}

}  // namespace
