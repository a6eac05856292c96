// The LZW coder on DOS-file streams: round trips, streams of other encoders'
// habits, the code-width boundaries, the sub-block framing, and bad data.
#include <gtest/gtest.h>

#include <set>

#include "image/lzw.h"
#include "image_fixture.h"
#include "pc/machine.h"

namespace imagetest {
namespace {

using storage::STREAM_BAD_ARGUMENT;
using storage::STREAM_NO_MEMORY;
using storage::STREAM_OK;
using storage::STREAM_VOLUME_ERROR;

// Cycles through pattern and cuts the last call to what is left: total 8 with {3} gives 3, 3, 2. A
// total of 0 gives no calls. For a larger total the pattern needs at least one non-zero size, or
// the loop would not end.
std::vector<uint16_t> split(size_t total, std::vector<uint16_t> pattern) {
  std::vector<uint16_t> calls;
  for (size_t done = 0, i = 0; done < total; ++i) {
    const uint16_t n = uint16_t(std::min<size_t>(pattern[i % pattern.size()], total - done));
    calls.push_back(n);
    done += n;
  }
  return calls;
}

std::vector<uint8_t> repeated(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

struct RoundTripCase {
  const char* name;
  std::vector<uint8_t> data;
  std::vector<uint16_t> pattern;  // sizes of the encode and decode calls, repeated
};

// Also the fixture of the plain TEST_F cases below, which have no parameter and so must not call
// GetParam.
class LzwRoundTrip : public ImageTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Encoder and decoder get the same call sizes, so both have to carry their state across the same
// cuts.
TEST_P(LzwRoundTrip, DecodesWhatWasEncoded) {
  const RoundTripCase& c = GetParam();
  const auto calls = split(c.data.size(), c.pattern);
  write_file("data.lzw", encode_bytes(c.data, calls));
  auto decoded = decode_file("data.lzw", calls);
  ASSERT_TRUE(decoded.ok) << decoded.status;
  EXPECT_EQ(decoded.bytes, c.data);
}

std::vector<uint8_t> abc_runs() {
  std::vector<uint8_t> v;
  for (int i = 0; i < 3000; ++i) v.push_back(uint8_t("abc"[i % 3]));
  return v;
}

// The call sizes matter as much as the data. 32768 is the largest count one call accepts; {1, 7,
// 300, 4096} and {3} cut runs in the middle of long strings. 100000 bytes of noise find few
// repeats and so fill the table several times. The names become test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Payloads, LzwRoundTrip,
    ::testing::Values(RoundTripCase{"one_byte", {42}, {32768}},
                      RoundTripCase{"one_run_of_zeros", repeated(32768, 0), {32768}},
                      RoundTripCase{"zeros_in_odd_calls", repeated(20000, 0), {1, 7, 300, 4096}},
                      RoundTripCase{"kwkwk_runs", repeated(5000, 'a'), {3}},
                      RoundTripCase{"abc_in_single_bytes", abc_runs(), {1}},
                      RoundTripCase{"noise_with_restarts", random_bytes(100000, 1), {32768}},
                      RoundTripCase{"noise_in_rows", random_bytes(64000, 2), {320}},
                      RoundTripCase{"sixteen_colours", random_bytes(50000, 3, 16), {1000, 31}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReferenceCase {
  const char* name;
  std::vector<uint8_t> data;
  ReferenceOptions options;
};

// These streams come from reference_lzw, so the decoder is tested on habits that a round trip
// through our own encoder cannot produce.
class LzwReferenceStreams : public ImageTest,
                            public ::testing::WithParamInterface<ReferenceCase> {};

// Streams written the ways other encoders write them.
TEST_P(LzwReferenceStreams, DecodeToTheirData) {
  const ReferenceCase& c = GetParam();
  write_file("data.lzw", reference_lzw(c.data, c.options));
  auto decoded = decode_file("data.lzw", split(c.data.size(), {32768}));
  ASSERT_TRUE(decoded.ok) << decoded.status;
  EXPECT_EQ(decoded.bytes, c.data);
}

// The option braces fill code_size, clear_first, full and sub_block in that order. Data values
// must be below 2^code_size, hence the modulo of 4 for size 2 and 16 for size 4. Code size 11
// starts at once with 12-bit codes, since its clear code is 2048.
INSTANTIATE_TEST_SUITE_P(
    Encoders, LzwReferenceStreams,
    ::testing::Values(
        ReferenceCase{"no_clear_first", random_bytes(20000, 4), {8, false}},
        ReferenceCase{"assigns_4095_then_clears",
                      random_bytes(60000, 5),
                      {8, true, FullTable::CLEAR_AT_4096}},
        ReferenceCase{
            "assigns_4095_then_clears_runs", abc_runs(), {8, true, FullTable::CLEAR_AT_4096}},
        // A full table kept for ~80000 codes: the decoder's next code must not wrap.
        ReferenceCase{
            "clear_deferred_for_ever", random_bytes(90000, 6), {8, true, FullTable::DEFERRED}},
        ReferenceCase{
            "one_byte_sub_blocks", random_bytes(3000, 7), {8, true, FullTable::CLEAR_AT_4095, 1}},
        ReferenceCase{"code_size_2", random_bytes(30000, 8, 4), {2}},
        ReferenceCase{"code_size_4", random_bytes(30000, 9, 16), {4}},
        ReferenceCase{"code_size_11", random_bytes(10000, 10, 256), {11}}),
    [](const auto& info) { return std::string(info.param.name); });

// The three strings are "a", "aa" and "aaa", 1 + 2 + 3 = 6 bytes. Codes 258 and 259 each arrive
// before the decoder has stored their entry, so it must build the string from the previous one.
TEST_F(LzwRoundTrip, KwKwKExpandsThePreviousStringAndItsFirstByte) {
  // clear, 'a', then 258: the code this step defines ("a" + 'a'), then 259 the same way.
  write_file("k.lzw", pack_codes(8, {{256, 9}, {'a', 9}, {258, 9}, {259, 9}, {257, 9}}));
  auto decoded = decode_file("k.lzw", {6});
  ASSERT_TRUE(decoded.ok) << decoded.status;
  EXPECT_EQ(decoded.bytes, repeated(6, 'a'));
}

TEST_F(LzwRoundTrip, ARequestEndingInsideAStringLeavesTheRestForTheNextCall) {
  write_file("k.lzw", pack_codes(8, {{256, 9}, {'x', 9}, {'y', 9}, {258, 9}, {'z', 9}, {257, 9}}));
  storage::Stream* s = storage::stream_open(nullptr, "k.lzw", storage::STREAM_READ);
  // The 0xEE fill shows where writing stopped: five bytes are decoded, and the sixth must still be
  // 0xEE.
  storage::MemoryBlock out = alloc(8, 0xEE);
  ASSERT_EQ(image::lzw_decode_start(*s), 1);
  ASSERT_EQ(image::lzw_decode(*s, out, 0, 3), 1);  // x, y, and the x of "xy"
  // The pending byte is kept in the stream's own state, so it survives until the next call, which
  // may write to any offset.
  EXPECT_EQ(s->lzw.stack_count, 1);
  ASSERT_EQ(image::lzw_decode(*s, out, 3, 2), 1);  // the y of "xy" first, then z
  EXPECT_EQ(bytes_of(out, 0, 6), (std::vector<uint8_t>{'x', 'y', 'x', 'y', 'z', 0xEE}));
  image::lzw_decode_end(*s);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
}

// After a clear the codes are 9 bits; the one read as next code passes 512
// is the last of them.
TEST_F(LzwRoundTrip, TheNineBitCodesEndWhereTheTableReaches512) {
  // The first literal after the clear defines nothing, the second defines 258, so after literal k
  // the next free code is 257 + k. That reaches 512 at k = 255, and literal 256 is the first with
  // 10 bits.
  std::vector<std::pair<uint16_t, uint8_t>> codes{{256, 9}};
  std::vector<uint8_t> expected;
  for (int k = 1; k <= 257; ++k) {
    const uint8_t literal = uint8_t(k * 37);
    codes.push_back({literal, k <= 255 ? 9 : 10});
    expected.push_back(literal);
  }
  // The end code takes the current width too, here 10 bits.
  codes.push_back({257, 10});
  write_file("w.lzw", pack_codes(8, codes));
  auto decoded = decode_file("w.lzw", {257});
  ASSERT_TRUE(decoded.ok) << decoded.status;
  EXPECT_EQ(decoded.bytes, expected);
}

// start_fails marks streams refused at the code-size byte; the others start and must fail in the
// decode call. status is the error expected on the stream in either case.
struct BadStreamCase {
  const char* name;
  std::vector<uint8_t> file;
  uint16_t count;
  bool start_fails;
  uint16_t status = STREAM_VOLUME_ERROR;
};

class LzwBadData : public ImageTest, public ::testing::WithParamInterface<BadStreamCase> {};

TEST_P(LzwBadData, IsADataErrorNeverAnOverrun) {
  const BadStreamCase& c = GetParam();
  write_file("bad.lzw", c.file);
  storage::Stream* s = storage::stream_open(nullptr, "bad.lzw", storage::STREAM_READ);
  // The block has exactly the requested size, leaving no spare room behind the output.
  storage::MemoryBlock out = alloc(c.count);
  const uint16_t started = image::lzw_decode_start(*s);
  EXPECT_EQ(started, c.start_fails ? 0 : 1);
  if (started) {
    EXPECT_EQ(image::lzw_decode(*s, out, 0, c.count), 0);
  }
  EXPECT_EQ(s->status, c.status);
  // Called even when the start was refused; it must leave the stream inactive in both cases.
  image::lzw_decode_end(*s);
  EXPECT_EQ(s->lzw.active, 0);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
}

// Drops the closing 0 count, so the file stops right after its last sub-block. v must not be
// empty.
std::vector<uint8_t> without_terminator(std::vector<uint8_t> v) {
  v.pop_back();
  return v;
}

// Size 12 would need 13-bit codes, beyond the 12-bit limit. Several cases hold two good bytes and
// ask for three, so the failure comes in mid-call. After 'a' the next free code is 258, which
// would still be valid as the string being defined, while 300 is out of reach. Right after a clear
// even 258 fails, because there is no previous string to extend.
INSTANTIATE_TEST_SUITE_P(
    Streams, LzwBadData,
    ::testing::Values(
        BadStreamCase{"code_size_12", {12, 2, 0, 0, 0}, 4, true},
        BadStreamCase{"code_size_255", {255, 1, 0, 0}, 4, true},
        BadStreamCase{"terminator_while_codes_are_needed",
                      pack_codes(8, {{256, 9}, {'a', 9}, {'b', 9}}), 3, false},
        BadStreamCase{"file_ends_inside_a_sub_block", {8, 200, 1, 2, 3}, 10, false},
        BadStreamCase{"file_ends_without_terminator",
                      without_terminator(pack_codes(8, {{256, 9}, {'a', 9}, {'b', 9}})), 3, false},
        BadStreamCase{"end_code_one_byte_short",
                      pack_codes(8, {{256, 9}, {'a', 9}, {'b', 9}, {257, 9}}), 3, false},
        BadStreamCase{"end_code_at_once", pack_codes(8, {{256, 9}, {257, 9}}), 1, false},
        BadStreamCase{"code_beyond_the_table", pack_codes(8, {{256, 9}, {'a', 9}, {300, 9}}), 4,
                      false},
        BadStreamCase{"defined_code_before_any_string", pack_codes(8, {{256, 9}, {258, 9}}), 4,
                      false},
        BadStreamCase{"no_code_size_byte", {}, 1, true, storage::STREAM_READ_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LzwRoundTrip, CountsAndBlocksOutOfRangeAreRefusedWithoutWriting) {
  const auto data = random_bytes(40000, 11);
  write_file("d.lzw", encode_bytes(data, {32768, 40000 - 32768}));
  storage::Stream* s = storage::stream_open(nullptr, "d.lzw", storage::STREAM_READ);
  storage::MemoryBlock out = alloc(40000, 0xEE);
  storage::MemoryBlock small = alloc(100, 0xEE);
  ASSERT_EQ(image::lzw_decode_start(*s), 1);
  // The refused second start must leave the running one intact; the decodes at the end rely on it.
  EXPECT_EQ(image::lzw_decode_start(*s), 0);  // one data stream at a time
  EXPECT_EQ(image::lzw_decode(*s, out, 0, 32769), 0);
  EXPECT_EQ(s->status, STREAM_BAD_ARGUMENT);
  // 50 + 51 = 101 runs one byte past the 100-byte block, though the count alone is allowed.
  EXPECT_EQ(image::lzw_decode(*s, small, 50, 51), 0);
  EXPECT_EQ(s->status, STREAM_BAD_ARGUMENT);
  EXPECT_EQ(bytes_of(small, 0, 100), repeated(100, 0xEE));
  EXPECT_EQ(bytes_of(out, 0, 40000), repeated(40000, 0xEE));
  // The refused calls consumed nothing.
  ASSERT_EQ(image::lzw_decode(*s, out, 0, 32768), 1);
  ASSERT_EQ(image::lzw_decode(*s, out, 32768, 40000 - 32768), 1);
  EXPECT_EQ(bytes_of(out, 0, 40000), data);
  image::lzw_decode_end(*s);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
}

// Two separate limits: 32768 bytes a call, and the total given to lzw_encode_start. After 32768 of
// 40000 bytes, 7232 are due. A refused call changes neither the file nor the amount due, so the
// correct call after it still succeeds.
TEST_F(LzwRoundTrip, EncodeRefusesMoreThan32768AndMoreThanAnnounced) {
  storage::Stream* s = storage::stream_create(nullptr, "e.lzw");
  storage::MemoryBlock in = alloc(40000, 7);
  ASSERT_EQ(image::lzw_encode_start(*s, 40000), 1);
  const auto before = read_file("e.lzw");
  EXPECT_EQ(image::lzw_encode(*s, in, 0, 32769), 0);
  EXPECT_EQ(s->status, STREAM_BAD_ARGUMENT);
  EXPECT_EQ(read_file("e.lzw"), before);
  ASSERT_EQ(image::lzw_encode(*s, in, 0, 32768), 1);
  EXPECT_EQ(image::lzw_encode(*s, in, 0, 7233), 0);  // one more than the 7232 still due
  EXPECT_EQ(s->status, STREAM_BAD_ARGUMENT);
  ASSERT_EQ(image::lzw_encode(*s, in, 0, 7232), 1);
  const uint32_t written = image::lzw_encode_end(*s);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  // The returned count leaves out one byte of the file.
  EXPECT_EQ(written + 1, read_file("e.lzw").size());
  write_file("e2.lzw", read_file("e.lzw"));
  auto decoded = decode_file("e2.lzw", {32768, 7232});
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.bytes, repeated(40000, 7));
}

// Sub-blocks of 255 bytes, the last one partial (never empty), then one 0,
// and bytes_written counting all of it; for outputs of every length near
// the sub-block boundaries.
TEST_F(LzwRoundTrip, SubBlockFramingForEveryOutputLength) {
  // Collects how far the last sub-block is filled, to prove at the end that the exact-fit case
  // really occurred.
  std::set<size_t> tails_seen;
  for (size_t n = 0; n <= 2400; ++n) {
    const auto file = encode_bytes(random_bytes(n, uint32_t(n)), {uint16_t(n)});
    ASSERT_GE(file.size(), 3u);
    ASSERT_EQ(file[0], 8);
    size_t at = 1, blocks = 0;
    while (file[at] != 0) {
      const size_t count = file[at];
      const size_t after = at + 1 + count;
      // A non-zero count after this sub-block means it is not the last, so it must be full.
      if (file[after] != 0) {
        ASSERT_EQ(count, 255u) << "a partial sub-block before the last, n=" << n;
      }
      at = after;
      ++blocks;
      ASSERT_LT(at, file.size());
    }
    ASSERT_EQ(at + 1, file.size()) << "bytes after the terminator, n=" << n;
    ASSERT_GE(blocks, 1u);
    // Taking off the code-size byte and the terminator leaves the sub-blocks with their count
    // bytes, 256 for each full one. A file of 258 bytes gives 256 % 256 = 0, an exactly full last
    // sub-block.
    tails_seen.insert((file.size() - 2) % 256);
  }
  // The loop went through outputs that fill their last sub-block exactly.
  EXPECT_TRUE(tails_seen.count(0));
}

// Codes as the encoder emits them, read by their position alone: after a
// clear, code k (from 1) has 9 bits up to k = 255, 10 to 767, 11 to 1791,
// then 12, as long as every code defines an entry.
std::vector<uint16_t> codes_of(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> data;
  // Strips the framing: at stands on a count byte and moves past it and its data, until the 0
  // count.
  for (size_t at = 1; at < file.size() && file[at] != 0; at += 1 + file[at])
    data.insert(data.end(), file.begin() + ptrdiff_t(at) + 1,
                file.begin() + ptrdiff_t(at) + 1 + file[at]);
  std::vector<uint16_t> codes;
  uint64_t bits = 0;
  unsigned count = 0, k = 0;
  size_t pos = 0;
  for (;;) {
    // The steps sit where 257 + k reaches a power of two: 257 + 255 = 512, 257 + 767 = 1024, 257 +
    // 1791 = 2048. k starts at 0, so the opening clear is read with 9 bits.
    const unsigned width = k <= 255 ? 9 : k <= 767 ? 10 : k <= 1791 ? 11 : 12;
    while (count < width && pos < data.size()) {
      // New bytes go in above the bits still waiting, since codes are packed from the least
      // significant bit up.
      bits |= uint64_t(data[pos++]) << count;
      count += 8;
    }
    if (count < width) return codes;
    const uint16_t code = uint16_t(bits & ((1u << width) - 1));
    bits >>= width;
    count -= width;
    codes.push_back(code);
    // Stops at the end code, so the padding bits behind it are not read as another code.
    if (code == 257) return codes;
    // The clear itself is not counted; the code after it is number 1.
    k = code == 256 ? 1 : k + 1;
  }
}

// Code k after a clear would define entry 256 + k on the decoder's side, one step behind the
// encoder. With 3838 codes between clears, the encoder's next entry is 257 + 3838 = 4095, and it
// clears instead of using it. Adding the clear itself puts the clears at 0, 3839, 7678 and so on.
TEST_F(LzwRoundTrip, EncoderRestartsWhenTheNextCodeWouldBe4095) {
  const auto codes = codes_of(encode_bytes(random_bytes(30000, 12), {30000}));
  std::vector<size_t> clears;
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_LT(codes[i], 4095);
    if (codes[i] == 256) clears.push_back(i);
  }
  // Without enough clears the position check below would pass having compared almost nothing.
  ASSERT_GE(clears.size(), 3u);
  for (size_t i = 0; i < clears.size(); ++i) EXPECT_EQ(clears[i], i * (3838 + 1));
  EXPECT_EQ(codes.back(), 257);
}

TEST_F(LzwRoundTrip, EmptyPayloadIsAClosedDataStream) {
  // 256 sits in the low 9 bits and 257 << 9 is 0x20200; together they make 0x20300, stored low
  // byte first as 00 03 02.
  const auto file = encode_bytes({}, {});
  // Code size, then clear and end in 9 bits each: one sub-block of 3 bytes.
  EXPECT_EQ(file, (std::vector<uint8_t>{8, 3, 0x00, 0x03, 0x02, 0}));
}

TEST_F(LzwRoundTrip, TablesLiveInExpandedMemoryWhenTheHeapIsShort) {
  const auto data = random_bytes(20000, 13);
  // Both data blocks are taken before the filler, as 20000 bytes would no longer fit in the heap
  // afterwards.
  storage::MemoryBlock in = alloc(20000);
  store(in, 0, data);
  storage::MemoryBlock out = alloc(20000);
  // Room for decoder table A (5139) but not B (12305); none for encoder table A.
  pc::FarPtr filler = machine().heap.farmalloc(machine().heap.largest_free() - 6000);
  ASSERT_FALSE(filler.is_null());

  storage::Stream* w = storage::stream_create(nullptr, "x.lzw");
  ASSERT_EQ(image::lzw_encode_start(*w, 20000), 1);
  // A non-zero ems_handle means the table is in expanded memory, 0 that it is in the conventional
  // heap. The decoder below is expected to have one table in each, and the data must come out the
  // same.
  EXPECT_NE(w->lzw.table_a.ems_handle, 0);
  ASSERT_EQ(image::lzw_encode(*w, in, 0, 20000), 1);
  image::lzw_encode_end(*w);
  storage::stream_close(w, storage::STREAM_CLOSE_AND_FREE);

  storage::Stream* r = storage::stream_open(nullptr, "x.lzw", storage::STREAM_READ);
  ASSERT_EQ(image::lzw_decode_start(*r), 1);
  EXPECT_EQ(r->lzw.table_a.ems_handle, 0);
  EXPECT_NE(r->lzw.table_b.ems_handle, 0);
  ASSERT_EQ(image::lzw_decode(*r, out, 0, 20000), 1);
  EXPECT_EQ(bytes_of(out, 0, 20000), data);
  image::lzw_decode_end(*r);
  storage::stream_close(r, storage::STREAM_CLOSE_AND_FREE);
}

TEST_F(LzwRoundTrip, EveryTableIsGivenBack) {
  write_file("d.lzw", encode_bytes(random_bytes(1000, 14), {1000}));
  storage::Stream* s = storage::stream_open(nullptr, "d.lzw", storage::STREAM_READ);
  // Measured after opening, so the stream's own memory is not taken for a table.
  const uint32_t with_stream = machine().heap.free_bytes();
  ASSERT_EQ(image::lzw_decode_start(*s), 1);
  // Shows that the start really took heap memory; otherwise the equality after lzw_decode_end
  // would prove nothing.
  EXPECT_LT(machine().heap.free_bytes(), with_stream);
  image::lzw_decode_end(*s);
  EXPECT_EQ(machine().heap.free_bytes(), with_stream);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
}

}  // namespace
}  // namespace imagetest
