// The driver's screen routines give the same pixels as the library's bitmap
// routines on a bitmap of the screen's size: every operation is drawn on
// both (conventional and expanded bitmaps) and the bytes compared.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/bitmap_copy.h"
#include "gfx/gfx_fixture.h"
#include "gfx/image_transfer.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "support/same_pixels.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

// Each byte depends on both x and y and wraps at 256, so a picture shifted by a row or a column
// does not match itself. At (5, 50), 5 ^ 50 is 55, and 55 * 5 + 50 = 325 is stored as 69.
std::vector<uint8_t> background() {
  std::vector<uint8_t> p(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p[size_t(y) * 320 + x] = uint8_t((x ^ y) * 5 + y);
  return p;
}

// Fills the sprite, mask and row anew for each test, then lets same_pixels run one drawing closure
// against the screen and against a bitmap. The closures name no target; they draw on whichever one
// is selected at that moment.
class ScreenAndBitmap : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    start();
    std::vector<uint8_t> sprite(16 * 16);
    // 224 is the key the transparent and stencil modes are given. It stands at every multiple of
    // five and nowhere else: i * 3 + 1 wraps to 224 only at i = 245, itself such a multiple. As a
    // row has 16 pixels, the key columns move by one from row to row.
    for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = (i % 5 == 0) ? 224 : uint8_t(i * 3 + 1);
    sprite_ = image_block(16, 16, sprite);
    // Two bytes a row for 16 rows are 256 bits, as many as the sprite has pixels.
    mask_ = image_block(2, 16, std::vector<uint8_t>(32, 0xA5));
    row_ = buffer(100);
    std::vector<uint8_t> row(100);
    // The other bytes run from 199 down to 102, so none of them equals the key by accident.
    for (size_t i = 0; i < row.size(); ++i) row[i] = (i % 3 == 0) ? 224 : uint8_t(200 - i);
    machine().mem.store(row_, row);
  }

  // Draws on the screen and on a fresh bitmap of the kind, both starting from
  // the same picture, and compares.
  void same_pixels(const char* what, uint16_t kind, const std::function<void()>& draw) {
    // Many draws share the checks below, so the trace is what tells which operation and kind of
    // memory a failure belongs to.
    SCOPED_TRACE(std::string(what) + (kind == storage::MEM_EXPANDED ? " (expanded)" : ""));
    const pc::FarPtr bitmap = make_bitmap(320, 200, kind);
    set_pixels(bitmap, background());
    machine().mem.store({0, 0xA000}, background());
    gfx_select_target(TARGET_SCREEN);
    // The whole screen, as after a start (gfx_set_viewport cannot reach the last column and row).
    GraphicsState& g = graphics_state();
    // A new bitmap starts with a viewport of its full size, but the screen still has the one the
    // previous operation set, so it is put back by hand for both draws to start alike.
    g.viewport_left = g.viewport_top = 0;
    g.viewport_width = 320;
    g.viewport_height = 200;
    draw();
    // Saved before the switch, since selecting a target can set the status back to GFX_OK.
    const uint16_t screen_status = gfx_last_error();
    gfx_select_target(TARGET_BITMAP, bitmap);
    draw();
    // A refused operation has to be refused alike on both; equal pixels alone could not tell a
    // refusal from a draw that left the picture as it was.
    EXPECT_EQ(gfx_last_error(), screen_status);
    const auto on_screen = screen(), on_bitmap = pixels(bitmap);
    // Ends at 64000 when the pictures agree, and the bound is tested before the bytes, so nothing
    // past the end is read. An index of 16325 would be reported as x 5, y 51.
    size_t first_difference = 0;
    while (first_difference < 64000 && on_screen[first_difference] == on_bitmap[first_difference])
      ++first_difference;
    EXPECT_EQ(first_difference, 64000u)
        << "first at x " << first_difference % 320 << " y " << first_difference / 320 << ": screen "
        << int(on_screen[first_difference % 64000]) << ", bitmap "
        << int(on_bitmap[first_difference % 64000]);
    // Until here the bitmap is the current target; it must be left before its memory is freed.
    gfx_select_target(TARGET_SCREEN);
    bitmap_free(bitmap);
  }

  pc::FarPtr sprite_, mask_, row_;
};

TEST_F(ScreenAndBitmap, EveryOperationGivesTheSamePixels) {
  // Closures, because each entry runs four times: on the screen and on a bitmap, for both kinds of
  // memory. Each run starts from the background again, so no entry builds on the pixels of the one
  // before.
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"pixel", [] { gfx_put_pixel(17, 33, 200); }},
      {"pixel refused", [] { gfx_put_pixel(320, 33, 200); }},
      {"horizontal line", [] { gfx_line(300, 10, 3, 10, 7); }},
      {"vertical line", [] { gfx_line(5, 199, 5, 0, 7); }},
      {"steep line", [] { gfx_line(10, 190, 40, 3, 9); }},
      {"shallow line", [] { gfx_line(319, 0, 0, 150, 9); }},
      {"fill box", [] { gfx_fill_box(250, 180, 20, 30, 11); }},
      {"rectangle", [] { gfx_rectangle(319, 199, 0, 0, 12); }},
      {"clear", [] { gfx_clear(); }},
      {"ellipse", [] { gfx_ellipse(160, 100, 90, 40, 13); }},
      {"ellipse at the edge", [] { gfx_ellipse(2, 3, 10, 20, 13); }},
      {"filled ellipses",
       [] {
         // Centres run from (4, 20) to (6 * 49 + 4, 3 * 49 + 20) = (298, 167), so with radii of 3
         // the ellipses stay inside 320 x 200.
         for (int i = 0; i < 50; ++i)
           gfx_filled_ellipse(int16_t(6 * i + 4), int16_t(3 * i + 20), 3, 3, 255);
       }},
      {"scroll up", [] { gfx_scroll(SCROLL_UP, 1); }},
      {"scroll down", [] { gfx_scroll(SCROLL_DOWN, 7); }},
      {"scroll left", [] { gfx_scroll(SCROLL_LEFT, 1); }},
      {"scroll right", [] { gfx_scroll(SCROLL_RIGHT, 30); }},
      {"scroll, other direction", [] { gfx_scroll(600, 3); }},
      {"scroll by the height", [] { gfx_scroll(SCROLL_UP, 200); }},
      {"viewport operations",
       [] {
         // Width and height are the differences of the corners, 200 - 30 = 170 and 120 - 40 = 80,
         // so 169, 79 is the last position the viewport has.
         gfx_set_viewport(30, 40, 200, 120);
         gfx_put_pixel(3, 4, 1);
         gfx_line(0, 0, 169, 79, 2);
         gfx_scroll_viewport(SCROLL_LEFT, 5);
         gfx_scroll_viewport(SCROLL_DOWN, 2);
         gfx_clear_viewport();
         gfx_set_viewport(0, 0, 319, 199);
       }},
      {"row, copy", [this] { gfx_put_row(220, 199, 100, row_, WRITE_COPY, 0); }},
      {"row, key", [this] { gfx_put_row(0, 5, 100, row_, WRITE_TRANSPARENT, 224); }},
  };
  for (uint16_t kind : {uint16_t(storage::MEM_CONVENTIONAL), uint16_t(storage::MEM_EXPANDED)})
    for (const auto& [what, draw] : ops) same_pixels(what, kind, draw);
}

TEST_F(ScreenAndBitmap, ImagesInEveryWriteModeGiveTheSamePixels) {
  struct Mode {
    // What p1 and p2 hold depends on the mode: the key 224 for the transparent one, the mask's
    // offset and segment for the masked one.
    uint16_t mode, p1, p2;
  };
  // Built inside the test, since mask_ gets its address only in SetUp.
  std::vector<Mode> modes = {
      {WRITE_COPY, 0, 0},   {WRITE_AND, 0, 0},           {WRITE_OR, 0, 0},
      {WRITE_XOR, 0, 0},    {WRITE_TRANSPARENT, 224, 0}, {WRITE_STENCIL, 224, 77},
      {WRITE_SHADE, 2, 16}, {WRITE_SHADE, 0, 16},        {WRITE_MASKED, mask_.off, mask_.seg}};
  // One place fits inside, two hang over opposite corners and one sits exactly at the origin. At
  // (-5, -7) 11 x 9 pixels of the sprite lie on the target, at (310, 190) 10 x 10.
  const std::pair<int16_t, int16_t> places[] = {{100, 50}, {-5, -7}, {310, 190}, {0, 0}};
  for (uint16_t kind : {uint16_t(storage::MEM_CONVENTIONAL), uint16_t(storage::MEM_EXPANDED)})
    for (const Mode& m : modes)
      for (auto [x, y] : places)
        same_pixels(("image mode " + std::to_string(m.mode) + " at " + std::to_string(x) + "," +
                     std::to_string(y))
                        .c_str(),
                    kind, [&] { gfx_put_image(x, y, sprite_, m.mode, m.p1, m.p2); });
}

TEST_F(ScreenAndBitmap, ReadsGiveTheSameBytes) {
  const pc::FarPtr bitmap = make_bitmap(320, 200, storage::MEM_EXPANDED);
  set_pixels(bitmap, background());
  machine().mem.store({0, 0xA000}, background());
  // Room for a whole 320 x 200 picture behind the 4-byte header of width and height.
  const pc::FarPtr a = buffer(4 + 64000), b = buffer(4 + 64000);
  // Runs the three kinds of read on the selected target and joins their bytes, so one comparison
  // covers them. The buffer is reused: the image must be copied out before gfx_get_row overwrites
  // it.
  auto read_all = [&](pc::FarPtr into) {
    std::vector<uint8_t> out;
    gfx_get_image(-3, 10, 400, 150, into);
    // The size comes from the header just written, not from the request: -3 to 400 is cut to 320
    // columns, and 10 to 150 gives 140 rows.
    std::vector<uint8_t> image(4 + size_t(image_width(into)) * image_height(into));
    machine().mem.load(into, image);
    out.insert(out.end(), image.begin(), image.end());
    // 7 + 313 = 320, so the row ends at the last column of the last line.
    gfx_get_row(7, 199, 313, into);
    std::vector<uint8_t> row(313);
    machine().mem.load(into, row);
    out.insert(out.end(), row.begin(), row.end());
    // Reads (0, 0), (1, 1), (160, 160) and (319, 119).
    for (uint16_t x : {0, 1, 160, 319}) out.push_back(uint8_t(gfx_get_pixel(x, uint16_t(x % 200))));
    return out;
  };
  gfx_select_target(TARGET_SCREEN);
  const auto from_screen = read_all(a);
  gfx_select_target(TARGET_BITMAP, bitmap);
  const auto from_bitmap = read_all(b);
  EXPECT_EQ(from_screen, from_bitmap);
  // The block's header: 320 x 140.
  EXPECT_EQ(std::vector<uint8_t>(from_screen.begin(), from_screen.begin() + 4),
            (std::vector<uint8_t>{64, 1, 140, 0}));
}

TEST_F(ScreenAndBitmap, BlitAndTransferMoveTheSameRectangles) {
  for (uint16_t kind : {uint16_t(storage::MEM_CONVENTIONAL), uint16_t(storage::MEM_EXPANDED)}) {
    SCOPED_TRACE(kind);
    const pc::FarPtr bitmap = make_bitmap(320, 200, kind);
    set_pixels(bitmap, background());
    // Cleared first, so that a blit which moved nothing cannot pass.
    machine().mem.store({0, 0xA000}, std::vector<uint8_t>(64000, 0));
    gfx_blit_to_screen(bitmap, 0, 0, 320, 200, 0, 0, WRITE_COPY);
    EXPECT_TRUE(kvtest::same_pixels(screen(), background()));
    // A column and a row to the edges, as the credits scroller sends them.
    machine().mem.store({0, 0xA000}, std::vector<uint8_t>(64000, 0));
    // Source x, y, width and height come first, then the place on the screen: column 5 goes to
    // column 319, and the next call sends row 17 to row 199.
    gfx_blit_to_screen(bitmap, 5, 0, 1, 200, 319, 0, WRITE_COPY);
    gfx_blit_to_screen(bitmap, 0, 17, 320, 1, 0, 199, WRITE_COPY);
    const auto s = screen(), p = background();
    EXPECT_EQ(s[50 * 320 + 319], p[50 * 320 + 5]);
    EXPECT_EQ(s[199 * 320 + 100], p[17 * 320 + 100]);
    // Column 318 was cleared and must stay so, which shows the column blit was one pixel wide.
    EXPECT_EQ(s[50 * 320 + 318], 0);
    // And back: the screen's rectangle lands in the bitmap.
    machine().mem.store({0, 0xA000}, background());
    set_pixels(bitmap, std::vector<uint8_t>(64000, 0));
    // The first position is in the bitmap, the second on the screen. The far corner (10 + 99, 20 +
    // 49) = (109, 69) takes its pixel from (299, 199), and row 70 just below must stay 0.
    gfx_screen_transfer(bitmap, 10, 20, 100, 50, 200, 150, WRITE_COPY);
    const auto back = pixels(bitmap);
    EXPECT_EQ(back[20 * 320 + 10], p[150 * 320 + 200]);
    EXPECT_EQ(back[69 * 320 + 109], p[199 * 320 + 299]);
    EXPECT_EQ(back[70 * 320 + 109], 0);
    bitmap_free(bitmap);
  }
}

// With conventional memory used up, a bitmap that prefers it lands in
// expanded memory, and a frame drawn there reaches the screen unchanged.
TEST_F(ScreenAndBitmap, AFrameInExpandedMemoryWhenConventionalIsFull) {
  // Taken before the hog, because buffer() needs heap space of its own.
  const pc::FarPtr record = buffer(sizeof(Bitmap));
  *bitmap_at(record) = Bitmap{};
  const pc::FarPtr hog = machine().heap.farmalloc(machine().heap.largest_free());
  ASSERT_EQ(bitmap_alloc(record, 320, 200, storage::MEM_PREFER_CONVENTIONAL), 1);
  // A nonzero handle shows that the fallback to expanded memory took place; without it the rest
  // would exercise conventional memory, so the test stops here.
  ASSERT_NE(bitmap_at(record)->pixels.ems_handle, 0);
  gfx_select_target(TARGET_BITMAP, record);
  gfx_clear();
  for (int i = 0; i < 50; ++i)
    gfx_filled_ellipse(int16_t(6 * i + 4), int16_t(3 * i + 20), 3, 3, 255);
  gfx_put_image(40, 150, sprite_, WRITE_TRANSPARENT, 224, 0);
  gfx_line(0, 199, 319, 0, 9);
  gfx_blit_to_screen(record, 0, 0, 320, 200, 0, 0, WRITE_COPY);
  machine().heap.farfree(hog);  // the helpers' buffers need the heap
  const auto drawn = pixels(record);
  EXPECT_TRUE(kvtest::same_pixels(screen(), drawn));
  // Two blank pictures would match too, so this looks for the line's start at (0, 199), drawn in
  // colour 9 after the other shapes.
  EXPECT_EQ(drawn[199 * 320], 9);
  bitmap_free(record);
}

}  // namespace
