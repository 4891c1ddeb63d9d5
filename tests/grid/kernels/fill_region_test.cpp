/*
 * Holds each fill against a plain model of memory: the rectangle is written element by element, or
 * checked bit by bit, and whatever lies outside it has to keep its old contents. The other tests
 * look at which kind of store is chosen, through the returned status or the streaming predicates.
 * Shapes are given as pitch, width and height, counted in elements, or in bits for the bit fill.
 */
#include "grid/kernels/fill_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/processor.h"

namespace qvl::cal::grid {
namespace {

template <typename Element>
void ExpectFillsOnlyTheRectangle(Element value) {
  // Pitch 20 with width 20 leaves no gap between rows, and a width of 0 must change nothing. The
  // largest case, with 8-byte elements at offset 28, ends at byte 28 + (2 * 32 + 17) * 8 = 676 of
  // the 1000.
  const FillShape shapes[] = {{32, 17, 3}, {48, 32, 2}, {20, 20, 3}, {25, 19, 2},
                              {8, 3, 2},   {0, 40, 1},  {8, 0, 2}};
  for (const FillShape shape : shapes) {
    for (const size_t misalignment : {0, 1, 8, 12}) {
      std::vector<uint8_t> bytes(1000, 0xEE);
      std::vector<uint8_t> expected = bytes;
      for (int64_t y = 0; y < shape.height; ++y) {
        for (int64_t x = 0; x < shape.width; ++x)
          std::memcpy(&expected[16 + misalignment + (y * shape.pitch + x) * sizeof value], &value,
                      sizeof value);
      }
      FillJob<Element>{reinterpret_cast<Element*>(&bytes[16 + misalignment]), shape, value}(0);
      ASSERT_EQ(bytes, expected) << sizeof value << " bytes, width " << shape.width << ", at "
                                 << misalignment;
    }
  }
}

TEST(FillRegion, WritesTheRectangleAndNothingElse) {
  ExpectFillsOnlyTheRectangle<uint8_t>(7);
  ExpectFillsOnlyTheRectangle<uint16_t>(0x0102);
  ExpectFillsOnlyTheRectangle(1.2345F);
  ExpectFillsOnlyTheRectangle<uint64_t>(0x0102030405060708);
}

TEST(FillRegion, TakesVectorsForWideRowsThatKeepTheirAlignment) {
  uint8_t bytes[200];
  EXPECT_EQ(FillRegion<uint8_t>(bytes, {17, 17, 1}, 1), FillStatus::Vector);
  EXPECT_EQ(FillRegion<uint8_t>(bytes, {16, 16, 1}, 1), FillStatus::Elements);
  // 100 is no multiple of 16, so the second row starts 4 bytes off the alignment of the first.
  EXPECT_EQ(FillRegion<uint8_t>(bytes, {100, 40, 2}, 1), FillStatus::Elements);
  EXPECT_EQ(FillRegion<uint8_t>(bytes, {96, 40, 2}, 1, VectorStores::Forbidden), FillStatus::Elements);
}

TEST(FillRegion, StreamsWhatExceedsThreeQuartersOfTheCache) {
  const int64_t limit = core::GetProcessorInformation().cacheSizeKiB * 1024 * 3 / 4;
  std::vector<uint32_t> words(4096);
  EXPECT_FALSE(UseStreamingStores({words.data(), limit, 1, 8}));
  EXPECT_TRUE(UseStreamingStores({words.data(), limit + 1, 1, 8}));

  const BufferExtent whole = {words.data(), limit, 1, 8};
  const BufferExtent other = {words.data() + 1000, 1, 1, 8};
  // Together the two extents come to limit + 1 bytes, while a buffer paired with itself counts
  // once and stays at the limit.
  EXPECT_TRUE(UseStreamingStoresForBuffers(whole, {&other, 1}));
  EXPECT_FALSE(UseStreamingStoresForBuffers(whole, {&whole, 1}));

  const int64_t count = std::ssize(words) - 2;
  // A pitch of 0 lays all rows on the same 4094 words, so the job exceeds the limit without a
  // large allocation. For a limit of 6291456 bytes it takes 384 + 1 rows of 16376 bytes.
  const FillShape sameRowOverAndOver = {0, count, limit / (4 * count) + 1};
  FillRegion<uint32_t>(&words[1], sameRowOverAndOver, 0x01020304);
  EXPECT_EQ(words.front() | words.back(), 0U);
  EXPECT_EQ(words[1], 0x01020304U);
  EXPECT_EQ(std::memcmp(&words[1], &words[2], (count - 1) * sizeof words[0]), 0);
}

TEST(FillBitRegion, ChangesOnlyTheRectanglesBits) {
  constexpr int64_t kPitch = 320;
  const std::pair<int64_t, int64_t> spans[] = {{3, 5},   {0, 32},  {3, 0},  {0, 0},     {30, 5},
                                               {31, 33}, {5, 200}, {0, 96}, {0, kPitch}};
  for (const auto& [offset, width] : spans) {
    for (const bool value : {false, true}) {
      // Starting from the opposite of value means a bit ends up set exactly where inside equals
      // value. The third row is not part of the fill and catches an overrun.
      std::vector<uint32_t> words(3 * kPitch / 32, value ? 0 : ~0U);
      FillJob<bool>{words.data(), {kPitch, width, 2}, offset, value}(0);
      for (int64_t bit = 0; bit < 3 * kPitch; ++bit) {
        const bool inside = bit < 2 * kPitch && bit % kPitch >= offset && bit % kPitch < offset + width;
        ASSERT_EQ((words[bit / 32] >> bit % 32 & 1) != 0, inside == value) << offset << " + " << width;
      }
    }
  }
}

}  // namespace
}  // namespace qvl::cal::grid
