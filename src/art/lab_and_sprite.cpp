#include "art/lab_and_sprite.h"

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/povray_render.h"

namespace art {

namespace {
// The ball's edge is blended over the lab's mean tone, so its rim suits
// every place it flies over.
constexpr Rgba BALL_SURROUND{50, 56, 72, 255};

RgbaImage sprite_pixels(const RgbaImage& render) {
  RgbaImage out = render;
  for (Rgba& p : out.pixels) {
    if (p.a < 96) {
      p.a = 0;
      continue;
    }
    auto over = [&](uint8_t c, uint8_t under) {
      return uint8_t((c * p.a + under * (255 - p.a) + 127) / 255);
    };
    p = {over(p.r, BALL_SURROUND.r), over(p.g, BALL_SURROUND.g), over(p.b, BALL_SURROUND.b), 255};
  }
  return out;
}
}  // namespace

bool make_lab_and_sprite() {
  const RgbaImage* room = povray_picture("kvlab.pov");
  const RgbaImage* sprite = room ? povray_picture("ball.pov") : nullptr;
  if (!sprite) return false;

  PaletteData palette{};  // entry 224, the key, stays black
  IndexedPicture ball{16, 16, {}, {}};
  ball.pixels = quantise(sprite_pixels(*sprite), palette, {SPRITE_RANGE, 0.0f, SPRITE_KEY});
  IndexedPicture lab =
      indexed_picture(picture_or_override("kvlab.gif", *room), palette, {LAB_RANGE, 0.8f});
  return write_gif("kvlab.gif", lab) && write_image_block("sf01.aim", ball);
}

}  // namespace art
