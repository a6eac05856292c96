/*
 * Checks a small set of buffers that each hold a run of a file's bytes from some offset. Bytes
 * come in through fill and then filled, or through wrote, and take hands back what is held. The
 * helpers turn these calls into strings, so a test reads as a series of writes and the text seen
 * after them.
 */
#include "pc/file_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string take(pc::FileCache& buffers, uint32_t at, size_t count) {
  std::string out(count, '\0');
  // The cache may give fewer bytes than asked, or none, so the string is cut to the count it
  // returns.
  const uint32_t n = buffers.take(at, {reinterpret_cast<uint8_t*>(out.data()), out.size()});
  return out.substr(0, n);
}

void fill(pc::FileCache& buffers, uint32_t at, const std::string& host) {
  const std::span<uint8_t> into = buffers.fill(at);
  // A failed ASSERT_EQ leaves this helper only, not the test that called it.
  ASSERT_EQ(into.size(), pc::FileCache::BUFFER_SIZE);
  std::copy(host.begin(), host.end(), into.begin());
  buffers.filled(uint32_t(host.size()));
}

TEST(FileCache, AWriteReachesEveryBufferThatHoldsItsBytes) {
  pc::FileCache buffers;
  fill(buffers, 100, "abcdef");
  fill(buffers, 103, "defghi");
  buffers.wrote(98, bytes("XYZWV"));  // 98..102: the first buffer's start only
  EXPECT_EQ(take(buffers, 100, 10), "ZWVdef");
  buffers.wrote(104, bytes("12345"));  // across both, past their ends
  EXPECT_EQ(take(buffers, 100, 10), "ZWVd12");
  EXPECT_EQ(take(buffers, 106, 10), "345");
  EXPECT_EQ(take(buffers, 109, 10), "") << "nothing holds the bytes past both";
  EXPECT_EQ(take(buffers, 97, 10), "");
}

TEST(FileCache, TheLeastRecentlyUsedGoesFirstAndLargeWritesAreNotKept) {
  pc::FileCache buffers;
  for (uint32_t k = 0; k < 4; ++k) buffers.wrote(k * 1000, bytes(std::string(1, char('a' + k))));
  EXPECT_EQ(take(buffers, 0, 1), "a");  // used again: 1000 is the oldest now
  // Four writes are held by now, so this fifth one pushes out offset 1000.
  buffers.wrote(5000, bytes("e"));
  EXPECT_EQ(take(buffers, 1000, 1), "");
  for (uint32_t at : {0u, 2000u, 3000u, 5000u}) EXPECT_EQ(take(buffers, at, 1).size(), 1u) << at;
  buffers.wrote(9000, bytes(std::string(pc::FileCache::BUFFER_SIZE + 1, 'x')));
  EXPECT_EQ(take(buffers, 9000, 1), "");
  buffers.clear();
  for (uint32_t at : {0u, 2000u, 3000u, 5000u}) EXPECT_EQ(take(buffers, at, 1), "") << at;
}

// A copy of the machine shares the host file, and either may write it next.
TEST(FileCache, ASizeGrowsWithWritesAndACopyKeepsNothing) {
  pc::FileCache cache;
  cache.wrote(0, bytes("abc"));
  EXPECT_EQ(cache.size(), -1) << "a write does not tell the size";
  cache.set_size(10);
  // This write ends at 8 + 3 = 11, past the size of 10; the next ends at 3 and changes nothing.
  cache.wrote(8, bytes("xyz"));
  EXPECT_EQ(cache.size(), 11);
  cache.wrote(2, bytes("q"));
  EXPECT_EQ(cache.size(), 11);
  pc::FileCache copy(cache), assigned;
  // Given a size first, so that -1 below shows assignment dropping it.
  assigned.set_size(3);
  assigned = cache;
  for (pc::FileCache* c : {&copy, &assigned}) {
    EXPECT_EQ(c->size(), -1);
    EXPECT_EQ(take(*c, 0, 3), "");
  }
  EXPECT_EQ(take(cache, 0, 3), "abq");
}

}  // namespace
