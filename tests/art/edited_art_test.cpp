// A copy of the art's sources, edited as a user would (kvbuild --export-art,
// then --art): what does not fit is refused with the file, page and line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "art/art_sources.h"
#include "art/credit_pictures.h"
#include "art/stop_palettes.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from its own export of the art's sources and points the art code at it; edit()
// then changes that copy before the next render or palette call.
class EditedArt : public kvtest::MachineTest {
 protected:
  void SetUp() override {
    machine();
    ASSERT_TRUE(art::export_art(art_)) << art::art_error();
    ASSERT_TRUE(art::use_art_directory(art_)) << art::art_error();
  }
  // The directory is set outside the fixture; the empty path keeps later tests from being pointed
  // at this copy.
  void TearDown() override { art::use_art_directory({}); }

  // Replaces the first `from` of the source `name` by `to`.
  void edit(const std::string& name, const std::string& from, const std::string& to) {
    std::ifstream in(art_ / name);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // A failed ASSERT leaves only edit(): the test itself goes on, with the source unedited.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
    std::ofstream(art_ / name, std::ios::trunc) << text;
  }

  // Must stay declared before art_, whose initializer uses it.
  kvtest::TempDir dir_;
  fs::path art_ = dir_ / "art";
};

TEST_F(EditedArt, TheUneditedCopyMakesEveryCreditPage) {
  EXPECT_TRUE(art::credit_render("cred01.gif"));
  EXPECT_TRUE(art::make_water_palette()) << art::art_error();
}

TEST_F(EditedArt, CreditsThatDoNotFitAreRefusedWithPageAndLine) {
  // Because edit() replaces the first match only, the second case includes the next page's marker,
  // which pins the "Morrow" standing right before it.
  struct Case {
    const char* page;
    std::string from, to, error;
  } cases[] = {
      {"cred02.gif", "THE CREW", "THE NEWCOMERS",
       "credits.txt, the page of line 13 (cred02.gif): the heading on line 14 is wider than the "
       "picture"},
      {"cred01.gif", "Morrow\n== cred02", std::string(40, 'M') + "\n== cred02",
       "credits.txt, the page of line 4 (cred01.gif): a line of its text is wider than the "
       "picture"},
      {"cred03.gif", "<b>KV LAB, 1994</b>", "<b>KV LAB, 1994</b>\n\n\n\n\n\n\n\nP.S.",
       "credits.txt, the page of line 23 (cred03.gif): its text runs past the lower bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // A fresh export for each case, so that one case's edit cannot cause the next one's error.
    ASSERT_TRUE(art::export_art(dir_ / c.page)) << art::art_error();
    ASSERT_TRUE(art::use_art_directory(dir_ / c.page));
    art_ = dir_ / c.page;
    edit("credits.txt", c.from, c.to);
    EXPECT_FALSE(art::credit_render(c.page));
    EXPECT_EQ(art::art_error(), c.error);
  }
}

TEST_F(EditedArt, StopsThatDoNotCoverThePaletteAreRefused) {
  // The newline ties the match to the start of a line; with the stop at 255 commented out, the
  // stops end short of the palette.
  edit("palettes/water.txt", "\n255 ", "\n# 255 ");
  EXPECT_FALSE(art::make_water_palette());
  EXPECT_EQ(art::art_error(), "palettes/water.txt: the stops go from entry 0 to 255");
}

TEST_F(EditedArt, ASourceMissingFromTheCopyIsNamed) {
  fs::remove(art_ / "palettes" / "plasma.txt");
  EXPECT_FALSE(art::make_plasma_palette());
  // Position 0 means that the message starts with this text; whatever follows the path is left
  // open.
  EXPECT_EQ(art::art_error().rfind(
                "cannot read the art source " + (art_ / "palettes" / "plasma.txt").string(), 0),
            0u)
      << art::art_error();
}

}  // namespace
