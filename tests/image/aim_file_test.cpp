// Animation data files: the header, the two-piece split, unpacking at an
// offset, payload sizes at the edges, refusals, and the payload stream
// checked by giflib and Pillow as GIF image data.
#include <gtest/gtest.h>

#include "image/aim_file.h"
#include "image_fixture.h"
#include "independent_codecs.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"

namespace imagetest {
namespace {

using image::AIM_OK;

// Reads four bytes, lowest first: 00 FA 00 00 gives 64000. The top byte is made unsigned before
// its shift, since a value of 128 or more shifted by 24 does not fit an int. There is no bounds
// check, so the caller makes sure that at + 3 lies inside the file.
uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24);
}

class AimFileTest : public ImageTest {
 protected:
  // A failed ASSERT leaves just this helper, not the test that called it, so the test goes on with
  // whatever file there is.
  void write_aim(const std::string& name, const std::vector<uint8_t>& payload) {
    // One byte more than the payload, so that the empty payload still gets a block.
    storage::MemoryBlock source = alloc(uint32_t(payload.size()) + 1);
    store(source, 0, payload);
    image::AimFile aim;
    image::aim_create(aim, name);
    ASSERT_EQ(aim.aim_status, AIM_OK);
    image::aim_write(aim, source, uint32_t(payload.size()));
    EXPECT_EQ(aim.aim_status, AIM_OK);
    // The AimFile is a local here, so it is closed without the flag that unpack() passes for the
    // one aim_open returns.
    image::aim_close(&aim, 0);
    storage::block_free(source);
  }
  // The payload as a scene reads it: open, a block of the unpacked size, unpack_at 0.
  std::vector<uint8_t> unpack(const std::string& name) {
    image::AimFile* aim = image::aim_open(nullptr, name);
    EXPECT_EQ(aim->aim_status, AIM_OK);
    // The size comes from the file's header, not from the test, so a wrong header shows up as a
    // payload of the wrong length.
    const uint32_t size = aim->header.unpacked_size;
    storage::MemoryBlock out = alloc(size);
    EXPECT_EQ(aim->unpack_at(out, 0), AIM_OK);
    EXPECT_EQ(aim->aim_status, AIM_OK);
    image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
    // Copied out before the block is freed.
    auto bytes = bytes_of(out, 0, size);
    storage::block_free(out);
    return bytes;
  }
};

// The name becomes the end of the gtest test name, so it must be unique and hold just letters,
// digits and underscores.
struct PayloadCase {
  const char* name;
  std::vector<uint8_t> payload;
};

class AimPayloads : public AimFileTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(AimPayloads, RoundTripWithTheirHeader) {
  const auto& payload = GetParam().payload;
  write_aim("p.aim", payload);
  const auto file = read_file("p.aim");
  // 13 bytes of header (signature 3, version 2, two sizes of 4), the code-size byte and at least
  // one byte of data, even for an empty payload. The indexing below relies on it.
  ASSERT_GE(file.size(), 13u + 1 + 1);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "AIM");
  EXPECT_EQ(file[3] | file[4] << 8, 100);
  EXPECT_EQ(le32(file, 5), payload.size());
  EXPECT_EQ(le32(file, 9), file.size() - 14);  // everything after the code-size byte
  EXPECT_EQ(file[13], 8);
  EXPECT_EQ(unpack("p.aim"), payload);
}

// The payload stream is GIF image data: other decoders read it as the
// pixels of an image of as many pixels.
TEST_P(AimPayloads, PayloadStreamDecodesInGiflibAndPillow) {
  const auto& payload = GetParam().payload;
  // An empty payload would also make the width 0, by which the height is divided below.
  if (payload.empty()) GTEST_SKIP() << "an image of no pixels";
  write_aim("p.aim", payload);
  const auto file = read_file("p.aim");
  // GIF stores width and height in 16 bits. Up to 65535 bytes fit in a single row; 65536 would
  // wrap to 0 and becomes 256 x 256 instead.
  const int w = payload.size() > 65535 ? 256 : int(payload.size());
  const int h = int(payload.size() / size_t(w));
  std::vector<uint8_t> gif{
      'G',  'I', 'F', '8', '7', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
      0xF7, 0,   0};
  // F7h in the screen descriptor announces 256 colours of three bytes, so exactly 768 must follow
  // before the image descriptor.
  for (int i = 0; i < 768; ++i)
    gif.push_back(uint8_t(i));  // not grey: Pillow keeps its palette mode
  gif.insert(gif.end(),
             {',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
  // Taken from offset 13 because GIF image data begins with the code-size byte. Nothing but the
  // trailer is added after it, so the payload stream has to bring its own end.
  gif.insert(gif.end(), file.begin() + 13, file.end());
  gif.push_back(';');
  write_file("payload.gif", gif);

  GifPicture decoded;
  std::string error;
  ASSERT_TRUE(giflib_read(host_path("payload.gif"), decoded, error)) << error;
  EXPECT_EQ(decoded.images.at(0).pixels, payload);
  PillowImage pil;
  ASSERT_TRUE(pillow_read(host_path("payload.gif"), drive_.path().string(), pil, error)) << error;
  EXPECT_EQ(pil.indices, payload);
}

// Rows of 320 with eight bands of 40, each row 3 higher than the one above, modulo 256. Byte 365
// is row 1, column 45: 3 + 1 = 4.
std::vector<uint8_t> stripes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i / 320) * 3 + (i % 320) / 40);
  return v;
}

// 32768 fills the first piece exactly, 32769 leaves one byte for the second, and 65536 fills both.
// Noise gives LZW hardly a repeat to shorten, zeros nothing but repeats.
INSTANTIATE_TEST_SUITE_P(Sizes, AimPayloads,
                         ::testing::Values(PayloadCase{"empty", {}}, PayloadCase{"one", {77}},
                                           PayloadCase{"b255", random_bytes(255, 1)},
                                           PayloadCase{"b256", random_bytes(256, 2)},
                                           PayloadCase{"b32768", random_bytes(32768, 3)},
                                           PayloadCase{"b32769", random_bytes(32769, 4)},
                                           PayloadCase{"frame_64000", stripes(64000)},
                                           PayloadCase{"b65536_noise", random_bytes(65536, 5)},
                                           PayloadCase{"b65536_zeros",
                                                       std::vector<uint8_t>(65536, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AimFileTest, UnpackAtAnOffsetLeavesTheBytesBeforeIt) {
  const auto payload = random_bytes(40000, 6);
  write_aim("o.aim", payload);
  image::AimFile* aim = image::aim_open(nullptr, "o.aim");
  // 1000 + 40000 is exactly 41000, so this also tries the largest offset that still fits. The
  // second piece starts at 33768 here.
  storage::MemoryBlock out = alloc(41000, 0xEE);
  EXPECT_EQ(aim->unpack_at(out, 1000), AIM_OK);
  EXPECT_EQ(aim->aim_status, AIM_OK);
  image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
  EXPECT_EQ(bytes_of(out, 0, 1000), std::vector<uint8_t>(1000, 0xEE));
  EXPECT_EQ(bytes_of(out, 1000, 40000), payload);
}

// The second piece is mapped at 32768 while the first mapping still holds the
// same pages in the upper physical pages: the page frame must alias them.
TEST_F(AimFileTest, UnpacksIntoExpandedMemory) {
  const auto payload = stripes(64000);
  write_aim("x.aim", payload);
  image::AimFile* aim = image::aim_open(nullptr, "x.aim");
  storage::MemoryBlock out{};
  ASSERT_EQ(storage::block_alloc(out, 64000, storage::MEM_EXPANDED), 1);
  EXPECT_EQ(aim->unpack_at(out, 0), AIM_OK);
  EXPECT_EQ(aim->aim_status, AIM_OK);
  image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
  std::vector<uint8_t> got;
  // Read back through four windows of 16000 bytes. Each is copied before the next block_map, which
  // may change what the window shows.
  for (uint32_t at = 0; at < 64000; at += 16000) {
    ASSERT_EQ(storage::block_map(out, at), 1);
    auto view = machine().mem.span(out.window, 16000);
    got.insert(got.end(), view.begin(), view.end());
  }
  // The three-iterator mismatch below reads as many payload bytes as got holds, so the lengths
  // must agree first.
  ASSERT_EQ(got.size(), payload.size());
  const auto diff = std::mismatch(got.begin(), got.end(), payload.begin());
  EXPECT_TRUE(diff.first == got.end()) << "first difference at " << (diff.first - got.begin());
  storage::block_free(out);
}

TEST_F(AimFileTest, HeadersThatAreNotOursAreRefused) {
  write_aim("good.aim", random_bytes(100, 7));
  const auto good = read_file("good.aim");
  auto v101 = good;
  v101[3] = 101;
  auto v65535 = good;
  // The version must be compared unsigned: as a signed 16-bit number 65535 is -1 and would pass as
  // older than 100.
  v65535[3] = v65535[4] = 0xFF;
  auto older = good;
  older[3] = 99;
  auto signature = good;
  signature[2] = 'X';
  write_file("v101.aim", v101);
  write_file("v65535.aim", v65535);
  write_file("older.aim", older);
  write_file("sig.aim", signature);
  // Signature and version are right but the sizes are absent, so the refusal is a read error, not
  // a bad signature.
  write_file("short.aim", {'A', 'I', 'M', 100, 0});
  struct Case {
    const char* name;
    uint16_t status;
  } cases[] = {{"good.aim", AIM_OK},
               {"older.aim", AIM_OK},
               {"v101.aim", image::AIM_BAD_VERSION},
               {"v65535.aim", image::AIM_BAD_VERSION},
               {"sig.aim", image::AIM_BAD_SIGNATURE},
               {"short.aim", storage::STREAM_READ_ERROR},
               {"missing.aim", image::AIM_OPEN_FAILED}};
  for (const Case& c : cases) {
    image::AimFile* aim = image::aim_open(nullptr, c.name);
    // Even a missing file gives an object, which carries the status and has to be closed like the
    // others.
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->aim_status, c.status) << c.name;
    image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
  }
}

// Sizes the two 16-bit decode calls cannot carry, and destinations too
// small: refused before a byte is written or read.
TEST_F(AimFileTest, UnpackRefusesWhatDoesNotFit) {
  write_aim("big.aim", random_bytes(5000, 8));
  auto file = read_file("big.aim");
  // Each case breaks one rule: 65537 has a block with room to spare, 4999 is one byte short, and
  // offset 1 makes the end 5001 in a block of 5000.
  struct Case {
    const char* name;
    uint32_t unpacked_size;
    uint32_t block, offset;
  } cases[] = {{"above_65536", 65537, 70000, 0},
               {"block_too_small", 5000, 4999, 0},
               {"offset_pushes_past_the_block", 5000, 5000, 1}};
  for (const Case& c : cases) {
    // Overwrites the unpacked size at offset 5, low byte first: 65537 becomes 01 00 01 00. The
    // payload behind it stays as it was.
    for (int i = 0; i < 4; ++i) file[5 + i] = uint8_t(c.unpacked_size >> (8 * i));
    write_file("c.aim", file);
    image::AimFile* aim = image::aim_open(nullptr, "c.aim");
    // Opening accepts these sizes; the refusal comes from unpack_at, which knows the block and the
    // offset.
    ASSERT_EQ(aim->aim_status, AIM_OK);
    storage::MemoryBlock out = alloc(c.block, 0xEE);
    EXPECT_EQ(aim->unpack_at(out, c.offset), storage::STREAM_BAD_ARGUMENT) << c.name;
    EXPECT_EQ(aim->aim_status, storage::STREAM_BAD_ARGUMENT) << c.name;
    EXPECT_EQ(aim->lzw.active, 0) << c.name;
    EXPECT_EQ(bytes_of(out, 0, c.block), std::vector<uint8_t>(c.block, 0xEE)) << c.name;
    image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
    storage::block_free(out);
  }
}

TEST_F(AimFileTest, CorruptPayloadIsADataError) {
  write_aim("d.aim", random_bytes(3000, 9));
  auto file = read_file("d.aim");
  // The header survives and still promises 3000 bytes, but the stream breaks off midway.
  file.resize(file.size() / 2);
  write_file("d.aim", file);
  image::AimFile* aim = image::aim_open(nullptr, "d.aim");
  storage::MemoryBlock out = alloc(3000);
  EXPECT_EQ(aim->unpack(out), storage::STREAM_VOLUME_ERROR);
  EXPECT_EQ(aim->aim_status, storage::STREAM_VOLUME_ERROR);
  // Failing in the middle of decoding must still shut the decoder down.
  EXPECT_EQ(aim->lzw.active, 0);
  image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
}

TEST_F(AimFileTest, WriteRefusesPayloadsAbove65536) {
  // Larger than the 65537 bytes asked for, so the block cannot be the reason for the refusal.
  storage::MemoryBlock source = alloc(70000);
  image::AimFile aim;
  image::aim_create(aim, "w.aim");
  image::aim_write(aim, source, 65537);
  EXPECT_EQ(aim.aim_status, storage::STREAM_BAD_ARGUMENT);
  image::aim_close(&aim, 0);
  const auto file = read_file("w.aim");
  // The header from aim_create with both sizes still zero: the refused write added neither a
  // code-size byte nor data.
  EXPECT_EQ(file, (std::vector<uint8_t>{'A', 'I', 'M', 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AimFileTest, WrittenAndReadInsideAVolume) {
  ASSERT_NE(storage::volume_create("anim.vol"), 0);
  const auto payload = stripes(64000);
  write_aim("frame.aim", payload);
  // The round trip below would also succeed with a plain file on the drive; this shows that the
  // data went into the volume.
  EXPECT_FALSE(std::filesystem::exists(drive_ / "frame.aim"));
  EXPECT_EQ(unpack("frame.aim"), payload);
}

}  // namespace
}  // namespace imagetest
