/*
 * Tests OutputRing, a byte ring that starts at 64 KiB, doubles its storage up to a 2 MiB limit and
 * then keeps only the newest bytes. It also checks that append returns the running total of every
 * byte ever appended. tail(max) returns at most max of the newest held bytes with the stream
 * offset of their end. Each check compares the ring with a plain vector that holds the whole
 * stream.
 */
#include "daemon/pty/output_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace wexl {
namespace {

// Each byte depends on its position in the stream, so a chunk made with start equal to the bytes
// already sent continues the stream and a misplaced byte shows up. For example, position 40 gives
// 280 % 251 = 29.
std::vector<uint8_t> pattern(size_t count, uint64_t start) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((start + i) * 7 % 251);
  return bytes;
}

TEST(OutputRingTest, StartsAt64KiBAndGrowsByDoublingUpToTheLimit) {
  OutputRing ring;
  EXPECT_EQ(ring.capacity(), 64u * 1024);
  EXPECT_EQ(ring.limit(), 2u * 1024 * 1024);

  // Exactly 64 KiB fills the initial storage without growing it, and one more byte doubles it to
  // 128 KiB.
  ring.append(pattern(64 * 1024, 0));
  EXPECT_EQ(ring.capacity(), 64u * 1024);
  ring.append(pattern(1, 0));
  EXPECT_EQ(ring.capacity(), 128u * 1024);

  // 400 × 8192 = 3,276,800 bytes, more than 2 MiB, so the capacity stops at the limit and the ring
  // is full.
  for (int i = 0; i < 400; ++i) ring.append(pattern(8192, 0));
  EXPECT_EQ(ring.capacity(), 2u * 1024 * 1024);
  EXPECT_EQ(ring.size(), 2u * 1024 * 1024);
}

// Appends chunk by chunk past the window and checks the invariant: the ring holds exactly the
// stream range [total - size, total), never more than the limit.
TEST(OutputRingTest, KeepsTheNewestWindowWhileTotalCountsEveryByte) {
  // A small limit and initial capacity make the ring grow, wrap and drop old bytes within a few
  // appends.
  OutputRing ring(/*limit=*/1000, /*initial_capacity=*/64);
  std::vector<uint8_t> stream;
  // One round totals 2655 bytes. It includes an empty chunk and a 999-byte chunk just under the
  // limit, so the kept window lands at many positions in the storage.
  const size_t sizes[] = {10, 300, 1, 999, 0, 500, 123, 77, 640, 5};
  for (int round = 0; round < 5; ++round) {
    for (size_t size : sizes) {
      auto chunk = pattern(size, stream.size());
      uint64_t total = ring.append(chunk);
      stream.insert(stream.end(), chunk.begin(), chunk.end());
      ASSERT_EQ(total, stream.size());
      ASSERT_LE(ring.size(), 1000u);
      OutputTail all = ring.tail(UINT64_MAX);
      ASSERT_EQ(all.end_offset, stream.size());
      // The tail must match the newest bytes of the reference stream, byte for byte.
      ASSERT_EQ(all.bytes, std::vector<uint8_t>(stream.end() - all.bytes.size(), stream.end()));
      ASSERT_EQ(all.bytes.size(), std::min<size_t>(stream.size(), 1000));
    }
  }
}

// 30 + 250 = 280 bytes are counted, but only the last 100 of the big chunk remain. The earlier 30
// bytes are gone entirely.
TEST(OutputRingTest, AChunkAtLeastTheLimitKeepsOnlyItsLastBytes) {
  OutputRing ring(/*limit=*/100, /*initial_capacity=*/16);
  ring.append(pattern(30, 0));
  auto big = pattern(250, 30);
  EXPECT_EQ(ring.append(big), 280u);
  OutputTail tail = ring.tail(1000);
  EXPECT_EQ(tail.bytes, std::vector<uint8_t>(big.end() - 100, big.end()));
  EXPECT_EQ(tail.end_offset, 280u);
}

TEST(OutputRingTest, TailReads) {
  OutputRing ring(/*limit=*/64, /*initial_capacity=*/8);
  EXPECT_TRUE(ring.tail(10).bytes.empty());
  EXPECT_EQ(ring.tail(10).end_offset, 0u);

  std::vector<uint8_t> stream;
  // 9 × 13 = 117 bytes pass through a 64-byte limit, so the newest window starts partway through
  // the storage.
  for (int i = 0; i < 9; ++i) {  // wraps the circular storage several times
    auto chunk = pattern(13, stream.size());
    ring.append(chunk);
    stream.insert(stream.end(), chunk.begin(), chunk.end());
  }
  struct Case {
    uint64_t max;
    size_t expected;
  };
  // Requests above the 64 held bytes are cut to 64. A request of 0 returns no bytes but still the
  // end offset.
  for (Case c :
       {Case{0, 0}, Case{1, 1}, Case{20, 20}, Case{64, 64}, Case{65, 64}, Case{1u << 30, 64}}) {
    OutputTail tail = ring.tail(c.max);
    EXPECT_EQ(tail.end_offset, stream.size()) << c.max;
    EXPECT_EQ(tail.bytes, std::vector<uint8_t>(stream.end() - c.expected, stream.end())) << c.max;
  }
}

}  // namespace
}  // namespace wexl
