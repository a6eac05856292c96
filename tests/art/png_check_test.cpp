// Hostile PNG files: each is refused with what is wrong with it, before
// cairo decodes it, and a sound one still loads.
#include "art/png_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "art/rgba_image.h"
#include "support/machine_fixture.h"

// Last: zlib's headers define FAR, a name the PC's headers use.
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Appends the high byte first, as PNG stores its integers: 410 becomes 00 00 01 9a.
void put32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// Lays out one chunk as length, type, data and CRC. The length counts the data alone, so an empty
// IEND has length 0 and takes 12 bytes in the file.
Bytes chunk(const std::string& type, const Bytes& data) {
  Bytes b;
  put32(b, uint32_t(data.size()));
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, so it starts 4 bytes in and runs over
  // 4 + data.size() bytes.
  put32(b, uint32_t(crc32(crc32(0, nullptr, 0), b.data() + 4, uInt(data.size() + 4))));
  return b;
}

// Makes the 13 data bytes of IHDR. The size stated here is independent of the pixels png() packs,
// so a tiny file can claim 20000 x 20000.
Bytes header(uint32_t width, uint32_t height) {
  Bytes h;
  put32(h, width);
  put32(h, height);
  h.insert(h.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace
  return h;
}

// compressBound gives the worst case for the buffer; compress then writes the real length into
// size, and the resize drops the unused tail.
Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// A width x height RGBA picture whose rows hold `rows` of the raw bytes (all by default).
Bytes png(uint32_t width, uint32_t height, const Bytes& ihdr, std::optional<uint32_t> rows = {}) {
  // Each row is one filter byte plus 4 bytes a pixel: 10 x 10 gives 10 * 41 = 410 bytes, and with
  // rows = 4 only 164.
  Bytes raw(size_t(rows.value_or(height)) * (1 + 4 * width), 0x40);
  for (size_t r = 0; r < raw.size(); r += 1 + 4 * width) raw[r] = 0;  // filter "none"
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const Bytes& c : {chunk("IHDR", ihdr), chunk("IDAT", deflated(raw)), chunk("IEND", {})})
    file.insert(file.end(), c.begin(), c.end());
  return file;
}

TEST(PngCheck, EachDamageIsNamed) {
  kvtest::TempDir dir;
  const Bytes sound = png(10, 10, header(10, 10));
  // The IHDR chunk is 4 + 4 + 13 + 4 = 25 bytes, so IDAT's data starts at offset 41.
  constexpr size_t IDAT_DATA = 8 + 25 + 8;  // signature, IHDR chunk, IDAT's length and type
  // The cuts count back from the end: 12 bytes remove exactly IEND, while 20 also take IDAT's CRC
  // and its last 4 data bytes.
  const struct {
    const char* name;
    Bytes file;
    std::string says;
  } cases[] = {
      {"a bad CRC",
       [&] {
         Bytes b = sound;
         // Changes a data byte and leaves the stored CRC as it was, so the two no longer agree.
         b[IDAT_DATA + 3] ^= 0xff;
         return b;
       }(),
       "chunk IDAT has a bad CRC"},
      {"damaged compressed data",
       [&] {
         Bytes z = deflated(Bytes(410, 0));
         // Bytes 0 and 1 are the zlib header, so byte 2 opens the first deflate block. chunk()
         // computes its CRC after this change, which leaves the compressed data as the only
         // damage.
         z[2] = 0xff;  // a block type that does not exist
         Bytes b(sound.begin(), sound.begin() + 33);
         for (const Bytes& c : {chunk("IDAT", z), chunk("IEND", {})})
           b.insert(b.end(), c.begin(), c.end());
         return b;
       }(),
       "its compressed image data is damaged"},
      {"short image data", png(10, 10, header(10, 10), 4),
       "its image data ends before the picture does"},
      {"width 0", png(0, 10, header(0, 10)), "has a width or height of 0"},
      {"20000 x 20000", png(1, 1, header(20000, 20000)),
       "is 20000 x 20000 pixels; pictures of up to 8192 pixels a side"},
      {"cut short", Bytes(sound.begin(), sound.end() - 20), "is cut short in chunk IDAT"},
      {"no end", Bytes(sound.begin(), sound.end() - 12), "is cut short"},
      {"no header",
       [&] {
         // Keeps the signature alone; the IEND that follows is well formed, so only its place is
         // wrong.
         Bytes b(sound.begin(), sound.begin() + 8);
         Bytes c = chunk("IEND", {});
         b.insert(b.end(), c.begin(), c.end());
         return b;
       }(),
       "does not begin with its header"},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '7', 'a'}, "not a PNG picture"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / "bad.png";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. Opening it again truncates the previous case's file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    const std::string problem = art::png_problem(file);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    std::string error;
    // A refused file gives an image of width 0, and the error is the same text png_problem
    // returns, with the path in front.
    EXPECT_EQ(art::load_png(file, error).width, 0) << c.name;
    EXPECT_EQ(error, file.string() + ": " + problem) << c.name;
  }
  EXPECT_EQ(art::png_problem(dir / "missing.png"), "no such file");
  EXPECT_EQ(art::png_problem(dir.path()), "cannot be read: Is a directory");
  const fs::path good = dir / "good.png";
  std::ofstream(good, std::ios::binary)
      .write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size()));
  EXPECT_EQ(art::png_problem(good), "");
  std::string error;
  const art::RgbaImage image = art::load_png(good, error);
  EXPECT_EQ(image.width, 10) << error;
  // Alpha is 0x40 too, so cairo's premultiplied red would be about 0x10; reading 0x40 shows the
  // colour comes back unmultiplied.
  EXPECT_EQ(image.at(9, 9).r, 0x40);
}

}  // namespace

namespace {

// kvbuild refuses a huge picture at once, with one line, instead of decoding it.
TEST(PngCheck, KvbuildRefusesAHugePictureBeforeDecodingIt) {
  const fs::path program = fs::path(KV_BINARY_DIR) / "kvbuild";
  if (!fs::exists(program)) GTEST_SKIP() << "kvbuild is not built";
  kvtest::TempDir dir;
  const Bytes huge = png(1, 1, header(20000, 20000));
  std::ofstream(dir / "huge.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
  const std::string command = program.string() +
                              " --picture face.gif=" + (dir / "huge.png").string() + " " +
                              (dir / "out.vol").string() + " 2>" + (dir / "err").string();
  const int raw = std::system(command.c_str());
  std::ifstream in(dir / "err");
  const std::string err(std::istreambuf_iterator<char>(in), {});
  // system returns a wait status, not an exit code. A program ended by a signal maps to -1 and
  // cannot pass for the expected 2.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << err;
  EXPECT_EQ(err, "kvbuild: --picture: " + (dir / "huge.png").string() +
                     ": is 20000 x 20000 pixels; pictures of up to 8192 pixels a side are taken "
                     "(see kvbuild --help)\n");
  EXPECT_FALSE(fs::exists(dir / "out.vol"));
}

}  // namespace
