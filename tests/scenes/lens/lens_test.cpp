// The bouncing lens's parts: the table its generator writes, the path of
// the lens, and the lookup that draws it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/lens/lens_motion.h"
#include "scenes/lens/lens_render.h"
#include "scenes/lens/lens_scene.h"
#include "scenes/lens/lens_table_generate.h"
#include "support/machine_fixture.h"

namespace {

using namespace scenes;

// --- the table ---------------------------------------------------------------

uint16_t entry_of_pixel(int c, int r) { return lens_table_entry(int16_t(c - 70), int16_t(r - 70)); }

// An entry is the row times 140 plus the column of the source pixel within the 140 by 140 square.
// 9874 is row 70, column 74, so the pixel 10 right of the centre shows the one 4 right of it,
// which is what magnifies.
TEST(LensTable, EntriesOfTheSquare) {
  struct Case {
    int c, r;  // the lens pixel
    uint16_t entry;
  } cases[] = {
      {0, 0, 0},  // corners lie outside the disc: the pixel itself
      {139, 139, 19599},
      {139, 0, 139},
      {70, 70, 9870},   // the centre
      {80, 70, 9874},   // 10 right: 3.90 + 0.5 truncates to 4
      {60, 70, 9867},   // 10 left: -3.90 + 0.5 truncates toward zero to -3
      {134, 70, 9931},  // x = 64, just inside the disc (4096 < 4133.33): 61
      {135, 70, 9935},  // x = 65 is outside: itself
      {70, 134, 131 * 140 + 70},
  };
  for (const Case& k : cases) EXPECT_EQ(entry_of_pixel(k.c, k.r), k.entry) << k.c << "," << k.r;
}

// The drawing uses an entry as an index into the square, so one at or above the pixel count would
// read past its end.
TEST(LensTable, EveryEntryNamesAPixelOfTheSquare) {
  for (int r = 0; r < 140; ++r)
    for (int c = 0; c < 140; ++c)
      ASSERT_LT(entry_of_pixel(c, r), LENS_SQUARE_PIXELS) << c << "," << r;
}

class LensGenerator : public kvtest::MachineTest {
 protected:
  // Opened as binary so that no byte is translated. A file that can't be opened gives an empty
  // vector, which the size check then reports.
  std::vector<uint8_t> file() {
    std::ifstream in(drive_ / LENS_TABLE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(LensGenerator, WritesTheTableAsLittleEndianWordsRowByRow) {
  machine();
  const uint32_t heap = pc::c_runtime::farcoreleft();
  ASSERT_EQ(lens_table_generate(), 1);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(pc::c_runtime::farcoreleft(), heap);
  const std::vector<uint8_t> bytes = file();
  ASSERT_EQ(bytes.size(), LENS_TABLE_BYTES);
  // 97 shares no factor with 140, so the samples move through the columns (0, 97, 54, 11, ...)
  // instead of staying in a few. The low byte comes first in each pair.
  for (uint32_t i = 0; i < LENS_ENTRIES; i += 97)
    ASSERT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, entry_of_pixel(int(i % 140), int(i / 140)))
        << i;
  // The same bytes on every host: FNV-1a of the file.
  uint64_t h = 14695981039346656037ull;
  // The hash covers the bytes the sampling skips. The multiplication is meant to wrap at 64 bits.
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  EXPECT_EQ(h, 0xc8a1253bc67ae18bull) << std::hex << h;
}

TEST_F(LensGenerator, FailuresPrintTheirLineAndGiveBackTheMemory) {
  struct Case {
    const char* what;
    bool blocked_name;  // a directory where the file should go
    bool low_memory;
    const char* message;
  } cases[] = {
      {"create", true, false, "\nCan't create file lendat01.dat !"},
      {"memory", false, true, "Not enough free memory.\n\n"},
  };
  // Each case has its own drive, host and machine, so neither the blocked name nor the shortage
  // reaches the next one. The machine is declared last and so destroyed first, while the host it
  // points to still exists.
  for (const Case& c : cases) {
    kvtest::TempDir drive;
    pc::MachineConfig config;
    config.c_drive = drive.path();
    kvtest::CapturingHost host;
    config.host = &host;
    pc::Machine m(config);
    if (c.blocked_name) std::filesystem::create_directory(drive / LENS_TABLE_FILE);
    if (c.low_memory) {
      // Leaves about 30000 bytes of the largest block, too few for a table of 2 * 19600 = 39200.
      ASSERT_FALSE(pc::c_runtime::farmalloc(m.heap.largest_free() - 30000).is_null());
    }
    // Taken after the blocking allocation, so a difference later can only come from the generator.
    const uint32_t heap = pc::c_runtime::farcoreleft();
    EXPECT_EQ(lens_table_generate(), 0) << c.what;
    EXPECT_EQ(host.out, c.message) << c.what;
    EXPECT_EQ(pc::c_runtime::farcoreleft(), heap) << c.what;
    EXPECT_FALSE(m.faults.any()) << c.what;
  }
}

// --- the motion --------------------------------------------------------------

TEST(LensMotion, StartsFallingAndSwingingAtSpeedThree) {
  LensState s;
  // A step is 5 times the speed across and 2 times down: speed 3 gives 15 and 6, speed 4 goes from
  // 45 to 65 and from 18 to 26.
  const LensPosition expected[] = {
      {15, 6}, {30, 12}, {45, 18}, {65, 26}};  // the speeds grow to 4 on the fourth
  for (const LensPosition& e : expected) {
    const LensPosition p = lens_motion(s);
    EXPECT_EQ(p.x, e.x);
    EXPECT_EQ(p.y, e.y);
  }
}

TEST(LensMotion, StaysOverThePictureAndKeepsBouncing) {
  LensState s;
  bool floor = false, top = false, right = false, left = false;
  // One state runs through all 50 lengths without a reset, because the scene also keeps its lens
  // from run to run.
  for (uint32_t f = 0; f < 50 * LENS_FRAMES; ++f) {
    const LensPosition p = lens_motion(s);
    ASSERT_GE(p.x, 0) << f;
    ASSERT_LE(p.x, LENS_X_LIMIT) << f;
    ASSERT_GE(p.y, 0) << f;
    ASSERT_LE(p.y, LENS_Y_LIMIT) << f;
    if (f < LENS_FRAMES) {
      floor |= p.y == LENS_Y_LIMIT, top |= p.y < 20, right |= p.x == LENS_X_LIMIT, left |= p.x < 40;
    }
  }
  // Within one run of the scene it hits the floor and the right edge and
  // comes back from both.
  EXPECT_TRUE(floor && top && right && left);
}

// --- the drawing -------------------------------------------------------------

std::vector<uint8_t> generated_table() {
  std::vector<uint8_t> t(LENS_TABLE_BYTES);
  for (uint32_t i = 0; i < LENS_ENTRIES; ++i) {
    const uint16_t e = entry_of_pixel(int(i % 140), int(i / 140));
    // Low byte first, as in the generated file: 9870 is 0x268E, stored as 0x8E, 0x26.
    t[2 * i] = uint8_t(e), t[2 * i + 1] = uint8_t(e >> 8);
  }
  return t;
}

std::vector<uint8_t> numbered_square() {
  std::vector<uint8_t> sq(LENS_SQUARE_PIXELS);
  // Neighbours in a row differ by 7 and no value repeats within a row, so a lookup one pixel off
  // shows up as a wrong colour.
  for (uint32_t i = 0; i < sq.size(); ++i) sq[i] = uint8_t(i * 7 + i / 140);
  return sq;
}

TEST(LensRender, EachPixelOfTheSquareShowsItsEntry) {
  const std::vector<uint8_t> table = generated_table(), square = numbered_square();
  std::vector<uint8_t> work(LENS_WORK_PIXELS, 0xEE);
  lens_render(180, 60, table, square, work);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      // At (180, 60) the square ends exactly at the picture's right and bottom edges, so the lower
      // bounds alone decide what is inside.
      const bool inside = x >= 180 && y >= 60;
      const uint8_t want = inside ? square[entry_of_pixel(int(x - 180), int(y - 60))] : 0xEE;
      ASSERT_EQ(work[320 * y + x], want) << x << "," << y;
    }
  // The corner shows itself, the centre the square's centre.
  EXPECT_EQ(work[320 * 60 + 180], square[0]);
  EXPECT_EQ(work[320 * 130 + 250], square[9870]);
}

// Each position breaks one limit by a single pixel. The lens is then left out whole, not clipped.
TEST(LensRender, APositionOffThePictureDrawsNothing) {
  const std::vector<uint8_t> table = generated_table(), square = numbered_square();
  for (const LensPosition p :
       {LensPosition{181, 0}, LensPosition{0, 61}, LensPosition{-1, 0}, LensPosition{0, -1}}) {
    std::vector<uint8_t> work(LENS_WORK_PIXELS, 0xEE);
    lens_render(p.x, p.y, table, square, work);
    EXPECT_EQ(work, std::vector<uint8_t>(LENS_WORK_PIXELS, 0xEE)) << p.x << "," << p.y;
  }
}

TEST(LensRender, TableCheckRefusesAnEntryOutsideTheSquare) {
  std::vector<uint8_t> table = generated_table();
  EXPECT_TRUE(lens_table_valid(table));
  // 19600 is the first index past the square, and it sits in the last entry, so the check must
  // read to the end of the table to find it.
  table[2 * 19599] = uint8_t(19600 & 0xFF), table[2 * 19599 + 1] = uint8_t(19600 >> 8);
  EXPECT_FALSE(lens_table_valid(table));
  table[2 * 19599] = 0xFF, table[2 * 19599 + 1] = 0xFF;
  EXPECT_FALSE(lens_table_valid(table));
  const std::vector<uint8_t> whole = generated_table();
  // A fresh table, since the other one still holds a bad entry. Here every entry is good and only
  // the length, one entry short, can cause the refusal.
  EXPECT_FALSE(lens_table_valid(std::span(whole).first(LENS_TABLE_BYTES - 2)));
}

}  // namespace
