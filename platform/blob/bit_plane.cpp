/*
 * Packs an 8-bit image into one bit per pixel and answers questions about horizontal runs of
 * foreground from the bits. The constructor fills the rows with the vectorised PackRow, and the
 * queries then work on 64-bit words, relying on a clear bit after each row's last pixel.
 */
#include "platform/blob/bit_plane.h"

#include <bit>

#include "platform/core/buffer.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this path again for each target it compiles, so it must match the file's
// location.
#define HWY_TARGET_INCLUDE "platform/blob/bit_plane.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::blob::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Sets bit x of `bits`, which start clear, where pixel x is foreground.
void PackRow(const uint8_t* pixels, int64_t width, bool zeroIsForeground, uint8_t* bits) {
  const hn::ScalableTag<uint8_t> tag;
  const auto lanes = static_cast<int64_t>(hn::Lanes(tag));
  int64_t x = 0;
  // Whole vectors of at least 8 lanes fill whole bytes, so the loop below starts on an untouched
  // byte.
  for (; lanes >= 8 && x + lanes <= width; x += lanes) {
    const auto isZero = hn::Eq(hn::LoadU(tag, pixels + x), hn::Zero(tag));
    hn::StoreMaskBits(tag, zeroIsForeground ? isZero : hn::Not(isZero), bits + x / 8);
  }
  for (; x < width; ++x)
    bits[x / 8] |= static_cast<uint8_t>(((pixels[x] == 0) == zeroIsForeground) << (x % 8));
}

}  // namespace qvl::blob::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::blob {

static_assert(std::endian::native == std::endian::little, "Rows are packed by bytes and read by words.");

HWY_EXPORT(PackRow);

// The extra word leaves a clear bit even when the width is a multiple of 64: width 64 takes 2
// words.
BitPlane::BitPlane(const core::ImageBufferInfo& image, Foreground foreground)
    : height_(static_cast<int32_t>(image.height)),
      wordsPerRow_(image.width / kWordBits + 1),
      words_(FirstWord(height_ + 1)) {
  const bool inverted = foreground == Foreground::Zero;
  for (int32_t y = 0; y < height_; ++y) {
    auto* const bits = reinterpret_cast<uint8_t*>(&words_[FirstWord(y)]);
    HWY_DYNAMIC_DISPATCH(PackRow)(image.Row<uint8_t>(y), image.width, inverted, bits);
  }
}

// The run must not be empty. For x 60 and length 10, bits 60 to 63 of the first word and 0 to 5 of
// the next are tested.
bool BitPlane::IsAnySet(const Run& run) const {
  const uint64_t* row = &words_[FirstWord(run.y)];
  const int32_t last = run.x + run.length - 1;
  uint64_t wanted = ~uint64_t{0} << (run.x % kWordBits);
  for (int32_t index = run.x / kWordBits; index < last / kWordBits; ++index) {
    if (row[index] & wanted)
      return true;
    wanted = ~uint64_t{0};
  }
  return (row[last / kWordBits] & wanted & ~uint64_t{0} >> (kWordBits - 1 - last % kWordBits)) != 0;
}

int64_t BitPlane::CountRuns() const {
  int64_t count = 0;
  uint64_t carry = 0;
  for (const uint64_t word : words_) {
    // A run starts at a set bit whose left neighbour is clear; carry is that neighbour for bit 0.
    if (const uint64_t starts = word & ~(word << 1 | carry))
      count += std::popcount(starts);
    carry = word >> (kWordBits - 1);
  }
  return count;
}

void BitPlane::AppendRuns(int32_t y, std::vector<Run>& runs) const {
  const uint64_t* row = &words_[FirstWord(y)];
  uint64_t carry = 0;
  int32_t start = -1;
  for (int32_t index = 0; index < wordsPerRow_; ++index) {
    const uint64_t word = row[index];
    // Set bits mark where a pixel differs from its left neighbour, alternately a run's start and
    // the position past its end. Word 0b01110 gives 0b10010, so x 1 and length 3.
    for (uint64_t changes = word ^ (word << 1 | carry); changes != 0; changes &= changes - 1) {
      const int32_t x = index * kWordBits + std::countr_zero(changes);
      if (start < 0) {
        start = x;
      } else {
        runs.push_back({start, y, x - start});
        start = -1;
      }
    }
    carry = word >> (kWordBits - 1);
  }
}

}  // namespace qvl::blob
#endif
