/*
 * Computes the residuals row by row: first the extremes of each column over the rows of the
 * window, then the extremes of those across its width, and last the differences from the rounded
 * middle. Highway compiles the row code once for each CPU target, and the entry point at the end
 * picks one at run time. Two scratch lines, reused for every row, carry the column extremes from
 * the first step to the second. Their padding lets the window run over the left and right border
 * without a special case.
 */
#include "grid/kernels/min_max_vector.h"

#include <algorithm>
#include <vector>

#include "grid/kernels/fill_region.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each target, so it must name this very file and be
// set before that include.
#define HWY_TARGET_INCLUDE "grid/kernels/min_max_vector.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::cal::grid::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// One output row. `lows` and `highs` hold the extremes of each column of its window, and neutral values for
// `radius` columns on either side of the image.
struct RowJob {
  const uint8_t* topRow;
  int64_t pitch, rowCount, radius;
  uint8_t *lows, *highs;
  const uint8_t* source;
  // Null for a residual that is not wanted.
  int8_t *dark, *bright;
};

// Each of these handles as many whole vectors as fit from x on, and returns where it stopped.
template <class Tag>
int64_t FindColumnExtremes(Tag tag, const RowJob job, int64_t x, int64_t width) {
  for (const auto lanes = static_cast<int64_t>(hn::Lanes(tag)); x + lanes <= width; x += lanes) {
    auto low = hn::LoadU(tag, job.topRow + x);
    auto high = low;
    for (int64_t row = 1; row < job.rowCount; ++row) {
      const auto pixels = hn::LoadU(tag, job.topRow + row * job.pitch + x);
      low = hn::Min(low, pixels);
      high = hn::Max(high, pixels);
    }
    // Column x is stored at index radius + x, so the entries x to x + 2 * radius are the window
    // centred on column x. With radius 2 and x = 0, entries 0 and 1 are padding and 2 to 4 hold
    // columns 0 to 2.
    hn::StoreU(low, tag, job.lows + job.radius + x);
    hn::StoreU(high, tag, job.highs + job.radius + x);
  }
  return x;
}

// Flipping the top bits moves both into the signed range and leaves their difference.
template <class Tag>
void StoreDifference(Tag tag, hn::Vec<Tag> first, hn::Vec<Tag> second, int8_t* result) {
  const hn::RebindToSigned<Tag> signedTag;
  const auto topBit = hn::Set(tag, 0x80);
  // Pixel 255 and middle 127 become 127 and -1, whose difference of 128 saturates to 127.
  hn::StoreU(hn::SaturatedSub(hn::BitCast(signedTag, hn::Xor(first, topBit)),
                              hn::BitCast(signedTag, hn::Xor(second, topBit))),
             signedTag, result);
}

template <class Tag>
int64_t FindResiduals(Tag tag, const RowJob job, int64_t x, int64_t width) {
  for (const auto lanes = static_cast<int64_t>(hn::Lanes(tag)); x + lanes <= width; x += lanes) {
    auto low = hn::LoadU(tag, job.lows + x);
    auto high = hn::LoadU(tag, job.highs + x);
    // The last load ends at or before width + 2 * radius, the length of the scratch lines.
    for (int64_t column = 1; column <= 2 * job.radius; ++column) {
      low = hn::Min(low, hn::LoadU(tag, job.lows + x + column));
      high = hn::Max(high, hn::LoadU(tag, job.highs + x + column));
    }
    const auto pixels = hn::LoadU(tag, job.source + x);
    // AverageRound gives (low + high + 1) / 2. Where exactly one extreme is odd that is one more
    // than the rounded-down middle: 10 and 13 give 12, and taking off isOdd gives 11.
    const auto roundedUp = hn::AverageRound(low, high);
    const auto isOdd = hn::And(hn::Xor(low, high), hn::Set(tag, 1));
    if (job.dark != nullptr)
      StoreDifference(tag, roundedUp, pixels, job.dark + x);
    if (job.bright != nullptr)
      StoreDifference(tag, pixels, hn::Sub(roundedUp, isOdd), job.bright + x);
  }
  return x;
}

void FilterRows(const core::ImageBufferInfo& source, int64_t radius, const core::ImageBufferInfo* dark,
                const core::ImageBufferInfo* bright, uint8_t* lows, uint8_t* highs) {
  const hn::ScalableTag<uint8_t> vectors;
  // A tag of one lane lets the same templates finish the columns left over. With 16 lanes and a
  // width of 37, vectors cover columns 0 to 31 and single pixels 32 to 36.
  const hn::CappedTag<uint8_t, 1> pixels;
  for (int64_t y = 0; y < source.height; ++y) {
    // The window is clipped to the image. With radius 2 and height 10, row 0 reads rows 0 to 2,
    // row 5 reads 3 to 7 and row 9 reads 7 to 9.
    const int64_t top = std::max<int64_t>(y - radius, 0);
    const RowJob job = {.topRow = source.Row<uint8_t>(top),
                        .pitch = source.pitch,
                        .rowCount = std::min(y + radius + 1, source.height) - top,
                        .radius = radius,
                        .lows = lows,
                        .highs = highs,
                        .source = source.Row<uint8_t>(y),
                        .dark = dark != nullptr ? dark->Row<int8_t>(y) : nullptr,
                        .bright = bright != nullptr ? bright->Row<int8_t>(y) : nullptr};
    // Every column must be done before the residuals start, as they look up to `radius` columns
    // ahead. The padding is not written here, so it stays neutral from row to row.
    FindColumnExtremes(pixels, job, FindColumnExtremes(vectors, job, 0, source.width), source.width);
    FindResiduals(pixels, job, FindResiduals(vectors, job, 0, source.width), source.width);
  }
}

}  // namespace qvl::cal::grid::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::cal::grid {

HWY_EXPORT(FilterRows);

void ComputeResidualsByVectors(const core::ImageBufferInfo& source, int64_t radius,
                               const core::ImageBufferInfo* dark, const core::ImageBufferInfo* bright) {
  const int64_t length = source.width + 2 * radius;
  std::vector<uint8_t> lines(2 * length);
  uint8_t* const lows = lines.data();
  uint8_t* const highs = lows + length;  // zero is neutral there
  // 255 cannot lower a minimum, as 0 cannot raise a maximum.
  FillRegion<uint8_t>(lows, {length, length, 1}, 255);
  HWY_DYNAMIC_DISPATCH(FilterRows)(source, radius, dark, bright, lows, highs);
  for (const core::ImageBufferInfo* residual : {dark, bright}) {
    if (residual != nullptr)
      core::MarkWritten(*residual);
  }
}

}  // namespace qvl::cal::grid
#endif
