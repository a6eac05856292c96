// Every picture, sprite and palette of the volume that the art makes, with
// the palette entries each one may use. The palette conventions:
//
//   vecs.col     all 256 entries: one ramp, 0 black up to 255 white heat
//                (the dots are drawn in 255; the flame filter only lowers)
//   kvlab.gif    0..223 the lab; 224 the sprite's key (black, never drawn);
//                225..255 the sprite's shades
//   sf01.aim     one ImageBlock 16 x 16: 224 where transparent, 225..255
//   lab256.gif   256 x 256 texture, all 256 entries, tiles seamlessly
//   pmbeer.gif   all 256 entries
//   face.gif     all 256 entries (its own palette)
//   another.col  0..128 the fire, black to white heat; 129..255 the title
//                and the strips
//   another.aim  the title, one ImageBlock 320 x 90: 0 (black) around the
//                letters, 129..255
//   01..15.aim   the strips, one ImageBlock each, 30 high: 0 around the
//                letters, 129..255
//   cred01..03   all 256 entries each (their own palettes)
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "art/quantise.h"

namespace art {

enum class ArtKind { PALETTE, GIF, IMAGE_BLOCK };

struct ArtFile {
  const char* name;
  ArtKind kind;
  int width, height;                 // pictures and blocks; blocks of the strips: height only
  PaletteRange range;                // the entries its pixels use
  const char* shown_with = nullptr;  // blocks: the file whose palette shows them
};

std::span<const ArtFile> art_files();
const ArtFile* find_art_file(std::string_view name);
std::string picture_names();  // the GIF pictures, for messages

inline constexpr int SPRITE_KEY = 224;
inline constexpr PaletteRange LAB_RANGE{0, 224};
inline constexpr PaletteRange SPRITE_RANGE{225, 31};
inline constexpr PaletteRange FIRE_RANGE{0, 129};
inline constexpr PaletteRange TITLE_RANGE{129, 127};
inline constexpr PaletteRange WHOLE_RANGE{0, 256};
// The credit pictures take the halves in turn (cred01 and cred03 the low).
inline constexpr PaletteRange CREDITS_LOW_RANGE{0, 128};
inline constexpr PaletteRange CREDITS_HIGH_RANGE{128, 128};
inline constexpr int TITLE_WIDTH = 320, TITLE_HEIGHT = 90;
inline constexpr int STRIP_COUNT = 15, STRIP_HEIGHT = 30;
inline constexpr int STRIP_GAP = 25, STRIP_TRAVEL = 3760;

inline constexpr const char* CREDIT_PICTURES[] = {"cred01.gif", "cred02.gif", "cred03.gif"};

}  // namespace art
