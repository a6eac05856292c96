/*
 * Gives the GIF and LZW tests their files, emulated memory, drawing target and code streams. Files
 * are reached through the host directory drive_, while pixels and codec buffers live in the memory
 * of machine(). The bitmap helpers share bitmap 0, so select_bitmap has to come before those that
 * read or fill it. decode_file and encode_bytes run the image codec in pieces of chosen sizes;
 * reference_lzw and pack_codes build streams through CodePacker without it, so the two sides can
 * be compared.
 */
#include "image_fixture.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "gfx/targets.h"
#include "image/lzw.h"
#include "pc/machine.h"

namespace imagetest {

void ImageTest::SetUp() { machine(); }

void ImageTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(drive_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ImageTest::read_file(const std::string& name) {
  // A missing file gives an empty vector, not an error.
  std::ifstream in(drive_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

storage::MemoryBlock ImageTest::alloc(uint32_t size, uint8_t fill) {
  storage::MemoryBlock block{};
  // A request for 0 bytes still allocates 1, but the fill below covers just the size asked for.
  EXPECT_EQ(storage::block_alloc(block, std::max<uint32_t>(size, 1), storage::MEM_CONVENTIONAL), 1);
  auto view = machine().mem.span(block.base, size);
  std::fill(view.begin(), view.end(), fill);
  return block;
}

std::vector<uint8_t> ImageTest::bytes_of(storage::MemoryBlock& block, uint32_t offset,
                                         uint32_t count) {
  auto view = machine().mem.span(block.base.plus(offset), count);
  return {view.begin(), view.end()};
}

void ImageTest::store(storage::MemoryBlock& block, uint32_t offset,
                      const std::vector<uint8_t>& bytes) {
  machine().mem.store(block.base.plus(offset), bytes);
}

void ImageTest::select_bitmap(uint16_t width, uint16_t height, uint8_t fill) {
  const pc::FarPtr bitmap = gfx::shared_bitmap(0);
  // Allocates on each call without freeing an earlier bitmap; that is the caller's task.
  ASSERT_EQ(gfx::bitmap_alloc(bitmap, width, height, storage::MEM_CONVENTIONAL), 1);
  auto& pixels = gfx::bitmap_at(bitmap)->pixels;
  auto view = machine().mem.span(pixels.base, uint32_t(width) * height);
  std::fill(view.begin(), view.end(), fill);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
}

std::vector<uint8_t> ImageTest::bitmap_pixels() {
  gfx::Bitmap* b = gfx::bitmap_at(gfx::shared_bitmap(0));
  return bytes_of(b->pixels, 0, uint32_t(b->width) * b->height);
}

std::vector<uint8_t> ImageTest::bitmap_palette() {
  gfx::Bitmap* b = gfx::bitmap_at(gfx::shared_bitmap(0));
  return {b->palette, b->palette + gfx::PALETTE_BYTES};
}

void ImageTest::set_bitmap(const std::vector<uint8_t>& pixels,
                           const std::vector<uint8_t>& palette) {
  gfx::Bitmap* b = gfx::bitmap_at(gfx::shared_bitmap(0));
  store(b->pixels, 0, pixels);
  // Copies as many bytes as it is given, so palette must not exceed PALETTE_BYTES.
  std::copy(palette.begin(), palette.end(), b->palette);
}

// Each entry of calls is the byte count of one lzw_decode: {100, 50} writes at 0 and then at 100.
// The first failure stops the loop and leaves bytes empty.
ImageTest::Decoded ImageTest::decode_file(const std::string& name,
                                          const std::vector<uint16_t>& calls) {
  Decoded result;
  storage::Stream* s = storage::stream_open(nullptr, name, storage::STREAM_READ);
  EXPECT_EQ(s->status, storage::STREAM_OK);
  uint32_t total = 0;
  for (uint16_t n : calls) total += n;
  storage::MemoryBlock out = alloc(total + 1);
  result.ok = image::lzw_decode_start(*s) == 1;
  uint32_t at = 0;
  for (uint16_t n : calls) {
    if (!result.ok) break;
    result.ok = image::lzw_decode(*s, out, at, n) == 1;
    at += n;
  }
  // Taken before the close, which frees the stream.
  result.status = s->status;
  if (result.ok) result.bytes = bytes_of(out, 0, total);
  image::lzw_decode_end(*s);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  storage::block_free(out);
  return result;
}

std::vector<uint8_t> ImageTest::encode_bytes(const std::vector<uint8_t>& data,
                                             const std::vector<uint16_t>& calls) {
  storage::Stream* s = storage::stream_create(nullptr, "encoded.lzw");
  EXPECT_EQ(s->status, storage::STREAM_OK);
  storage::MemoryBlock in = alloc(uint32_t(data.size()) + 1);
  store(in, 0, data);
  // The encoder is told the full length at the start, so calls should add up to data.size().
  EXPECT_EQ(image::lzw_encode_start(*s, uint32_t(data.size())), 1);
  uint32_t at = 0;
  for (uint16_t n : calls) {
    EXPECT_EQ(image::lzw_encode(*s, in, at, n), 1);
    at += n;
  }
  image::lzw_encode_end(*s);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  storage::block_free(in);
  return read_file("encoded.lzw");
}

namespace {

// Packs codes lowest bit first and cuts the bytes into length-prefixed sub-blocks.
class CodePacker {
 public:
  explicit CodePacker(uint8_t code_size, uint8_t sub_block = 255) : sub_block_(sub_block) {
    out_.push_back(code_size);
  }
  // Fewer than 8 bits wait in bits_ between calls. Code 256 at width 9 writes 0x00 and leaves a 1;
  // code 5 at width 9 then gives 5 << 1 | 1, so 0x0B goes out and 2 bits remain. The code is not
  // masked and must fit its width.
  void put(uint16_t code, unsigned width) {
    bits_ |= uint64_t(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      byte(uint8_t(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // Pads the last byte with zero bits. The pending state is not reset, so call it once.
  std::vector<uint8_t> finish(bool terminate) {
    if (count_ > 0) byte(uint8_t(bits_));
    if (!block_.empty()) {
      out_.push_back(uint8_t(block_.size()));
      out_.insert(out_.end(), block_.begin(), block_.end());
    }
    if (terminate) out_.push_back(0);
    return out_;
  }

 private:
  void byte(uint8_t b) {
    block_.push_back(b);
    if (block_.size() == sub_block_) {
      out_.push_back(uint8_t(block_.size()));
      out_.insert(out_.end(), block_.begin(), block_.end());
      block_.clear();
    }
  }
  uint8_t sub_block_;
  std::vector<uint8_t> out_, block_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

}  // namespace

std::vector<uint8_t> reference_lzw(const std::vector<uint8_t>& data, const ReferenceOptions& o) {
  const uint16_t clear = uint16_t(1u << o.code_size), end = uint16_t(clear + 1);
  CodePacker out(o.code_size, o.sub_block);
  std::map<uint32_t, uint16_t> table;
  uint16_t next = uint16_t(clear + 2);
  unsigned width = o.code_size + 1u;
  // Widens after writing, as a decoder's table runs one entry behind. With code size 8, the code
  // sent while next is 512 still has 9 bits and the following one has 10.
  auto emit = [&](uint16_t code) {
    out.put(code, width);
    if (next >= (1u << width) && width < 12) ++width;
  };
  auto restart = [&] {
    table.clear();
    next = uint16_t(clear + 2);
    width = o.code_size + 1u;
  };
  if (o.clear_first) emit(clear);
  if (!data.empty()) {
    uint16_t prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      // Prefix and next byte make one key: 258 and 5 give 258 * 256 + 5 = 66053.
      const uint32_t key = uint32_t(prefix) << 8 | data[i];
      if (auto it = table.find(key); it != table.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      prefix = data[i];
      // The last code given out is 4094 or 4095. DEFERRED then neither adds nor clears, but goes
      // on with the full table.
      const uint16_t limit = o.full == FullTable::CLEAR_AT_4095 ? 4095 : 4096;
      if (next < limit) {
        table[key] = next++;
      } else if (o.full != FullTable::DEFERRED) {
        // Must precede restart, since the clear code is sent at the old width.
        emit(clear);
        restart();
      }
    }
    emit(prefix);
  }
  emit(end);
  return out.finish(true);
}

std::vector<uint8_t> pack_codes(uint8_t code_size,
                                const std::vector<std::pair<uint16_t, uint8_t>>& codes,
                                bool terminate) {
  CodePacker out(code_size);
  // Widths come from the caller, so streams that break the LZW rules can be built too.
  for (auto [code, width] : codes) out.put(code, width);
  return out.finish(terminate);
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, unsigned modulo) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes everywhere.
  // modulo must not be 0.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng() % modulo);
  return v;
}

}  // namespace imagetest
