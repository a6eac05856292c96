// Rasterises the 8 x 16 text-mode character set at build time: letters and
// symbols from a free monospaced outline font through FreeType, the box
// drawing, shade and block characters drawn to the cell's edges so that
// they join as on a CRT. Writes a C++ source with TEXT_FONT_8X16.
//
//   kv_fontgen FONT.ttf OUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Code page 437 as Unicode.
// Laid out by hand, as the code page is printed.
// clang-format off
constexpr uint16_t CP437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B,
    0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043,
    0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B,
    0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073,
    0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// clang-format on

// Box drawing 2500-257F: arms up, down, left, right; 0 none, 1 single, 2 double.
struct Arms {
  uint8_t up, down, left, right;
};

bool box_arms(uint16_t u, Arms& a) {
  // Laid out by hand: two cases a line, the arms in columns.
  // clang-format off
  switch (u) {
    case 0x2500: a = {0, 0, 1, 1}; return true;  case 0x2502: a = {1, 1, 0, 0}; return true;
    case 0x250C: a = {0, 1, 0, 1}; return true;  case 0x2510: a = {0, 1, 1, 0}; return true;
    case 0x2514: a = {1, 0, 0, 1}; return true;  case 0x2518: a = {1, 0, 1, 0}; return true;
    case 0x251C: a = {1, 1, 0, 1}; return true;  case 0x2524: a = {1, 1, 1, 0}; return true;
    case 0x252C: a = {0, 1, 1, 1}; return true;  case 0x2534: a = {1, 0, 1, 1}; return true;
    case 0x253C: a = {1, 1, 1, 1}; return true;  case 0x2550: a = {0, 0, 2, 2}; return true;
    case 0x2551: a = {2, 2, 0, 0}; return true;  case 0x2552: a = {0, 1, 0, 2}; return true;
    case 0x2553: a = {0, 2, 0, 1}; return true;  case 0x2554: a = {0, 2, 0, 2}; return true;
    case 0x2555: a = {0, 1, 2, 0}; return true;  case 0x2556: a = {0, 2, 1, 0}; return true;
    case 0x2557: a = {0, 2, 2, 0}; return true;  case 0x2558: a = {1, 0, 0, 2}; return true;
    case 0x2559: a = {2, 0, 0, 1}; return true;  case 0x255A: a = {2, 0, 0, 2}; return true;
    case 0x255B: a = {1, 0, 2, 0}; return true;  case 0x255C: a = {2, 0, 1, 0}; return true;
    case 0x255D: a = {2, 0, 2, 0}; return true;  case 0x255E: a = {1, 1, 0, 2}; return true;
    case 0x255F: a = {2, 2, 0, 1}; return true;  case 0x2560: a = {2, 2, 0, 2}; return true;
    case 0x2561: a = {1, 1, 2, 0}; return true;  case 0x2562: a = {2, 2, 1, 0}; return true;
    case 0x2563: a = {2, 2, 2, 0}; return true;  case 0x2564: a = {0, 1, 2, 2}; return true;
    case 0x2565: a = {0, 2, 1, 1}; return true;  case 0x2566: a = {0, 2, 2, 2}; return true;
    case 0x2567: a = {1, 0, 2, 2}; return true;  case 0x2568: a = {2, 0, 1, 1}; return true;
    case 0x2569: a = {2, 0, 2, 2}; return true;  case 0x256A: a = {1, 1, 2, 2}; return true;
    case 0x256B: a = {2, 2, 1, 1}; return true;  case 0x256C: a = {2, 2, 2, 2}; return true;
    default: return false;
  }
  // clang-format on
}

void set(uint8_t glyph[16], int x, int y) {
  if (x >= 0 && x < 8 && y >= 0 && y < 16) glyph[y] |= uint8_t(0x80 >> x);
}

// Lines of single arms run through column 3 and row 7; double arms through 2 and 4, 6 and 8.
void draw_box(uint8_t glyph[16], Arms a) {
  constexpr int CX = 3, CY = 7;
  auto vertical = [&](int from, int to, int kind) {
    for (int y = from; y <= to; ++y) {
      if (kind == 1) set(glyph, CX, y);
      if (kind == 2) set(glyph, CX - 1, y), set(glyph, CX + 1, y);
    }
  };
  auto horizontal = [&](int from, int to, int kind) {
    for (int x = from; x <= to; ++x) {
      if (kind == 1) set(glyph, x, CY);
      if (kind == 2) set(glyph, x, CY - 1), set(glyph, x, CY + 1);
    }
  };
  const bool dv = a.up == 2 || a.down == 2, dh = a.left == 2 || a.right == 2;
  // Where a double line meets, the arms stop at the outer or inner rail.
  const int up_end =
      a.up ? (dh && a.up == 1 ? CY - 1 : CY + (a.left || a.right ? (dh ? 1 : 0) : 0)) : -1;
  const int down_start =
      a.down ? (dh && a.down == 1 ? CY + 1 : CY - (a.left || a.right ? (dh ? 1 : 0) : 0)) : 16;
  const int left_end =
      a.left ? (dv && a.left == 1 ? CX - 1 : CX + (a.up || a.down ? (dv ? 1 : 0) : 0)) : -1;
  const int right_start =
      a.right ? (dv && a.right == 1 ? CX + 1 : CX - (a.up || a.down ? (dv ? 1 : 0) : 0)) : 8;
  if (a.up) vertical(0, up_end, a.up);
  if (a.down) vertical(down_start, 15, a.down);
  if (a.left) horizontal(0, left_end, a.left);
  if (a.right) horizontal(right_start, 7, a.right);
}

bool draw_block(uint16_t u, uint8_t glyph[16]) {
  for (int y = 0; y < 16; ++y) {
    switch (u) {
      case 0x2591: glyph[y] = (y % 2) ? 0x22 : 0x88; break;
      case 0x2592: glyph[y] = (y % 2) ? 0x55 : 0xAA; break;
      case 0x2593: glyph[y] = (y % 2) ? 0xDD : 0x77; break;
      case 0x2588: glyph[y] = 0xFF; break;
      case 0x2584: glyph[y] = y >= 8 ? 0xFF : 0; break;
      case 0x2580: glyph[y] = y < 8 ? 0xFF : 0; break;
      case 0x258C: glyph[y] = 0xF0; break;
      case 0x2590: glyph[y] = 0x0F; break;
      case 0x25A0: glyph[y] = (y >= 4 && y < 11) ? 0x7E : 0; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_fontgen FONT.ttf OUT.cpp\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
    std::fprintf(stderr, "kv_fontgen: cannot load font %s\n", argv[1]);
    return 1;
  }
  // Anti-aliased coverage above a low threshold gives the two-pixel strokes
  // of a CRT font at this size.
  constexpr int PIXEL_SIZE = 14, BASELINE = 12, COVERAGE = 72;
  FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE);
  uint8_t font[256][16] = {};
  for (int c = 0; c < 256; ++c) {
    const uint16_t u = CP437[c];
    Arms arms;
    if (u == 0x0000 || u == 0x0020 || u == 0x00A0) continue;
    if (box_arms(u, arms)) {
      draw_box(font[c], arms);
      continue;
    }
    if (draw_block(u, font[c])) continue;
    const FT_UInt index = FT_Get_Char_Index(face, u);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left + (8 - int(face->glyph->advance.x >> 6)) / 2;
    const int top = BASELINE - face->glyph->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x)
        if (bm.buffer[y * bm.pitch + x] >= COVERAGE) set(font[c], left + int(x), top + int(y));
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "kv_fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated by kv_fontgen from %s; do not edit.\n", argv[1]);
  std::fprintf(out,
               "#include \"pc/text_font.h\"\n\nnamespace pc {\n\nconst uint8_t "
               "TEXT_FONT_8X16[256][16] = {\n");
  for (int c = 0; c < 256; ++c) {
    std::fprintf(out, "    {");
    for (int y = 0; y < 16; ++y) std::fprintf(out, "0x%02X%s", font[c][y], y < 15 ? ", " : "");
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n\n}  // namespace pc\n");
  std::fclose(out);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
