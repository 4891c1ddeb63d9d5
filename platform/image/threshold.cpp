/*
 * Binarises images and picks levels for it. Threshold reduces its conditions to a single row
 * kernel, while both level finders work from a histogram and return a level that fits
 * Condition::Greater.
 */
#include "platform/image/threshold.h"

#include <algorithm>

#include "platform/image/plane.h"
#include "platform/image/row_kernels.h"
#include "platform/image/statistics.h"

namespace qvl::image {

void Threshold(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
               Condition condition, int64_t level) {
  // Flipping bits turns every case into "at least" on unsigned bytes.
  constexpr uint8_t kSignBit = 0x80;
  uint8_t flip = source.type == core::SampleType::Int8 ? kSignBit : 0;
  // Flipping the sign bit maps -128..127 onto 0..255 in order, and adding the same 128 moves the
  // level along. The clamp comes first so that extreme levels cannot overflow.
  int64_t lowest = std::clamp<int64_t>(level, INT16_MIN, INT16_MAX) + flip;
  if (condition == Condition::Greater) {
    ++lowest;
  } else if (condition == Condition::LessOrEqual) {
    // Inverting the bits reverses the order: for level 100 the bound becomes 155, which pixel 100
    // (155 inverted) meets and pixel 101 (154) does not.
    flip = static_cast<uint8_t>(~flip);
    lowest = UINT8_MAX - lowest;
  }
  // A bound above 255 is out of reach for every pixel, so a mark of 0 clears them all. One below 0
  // clamps to 0, which all pixels meet.
  const uint8_t mark = lowest > UINT8_MAX ? 0 : SetValue(destination);
  const auto bound = static_cast<uint8_t>(std::clamp<int64_t>(lowest, 0, UINT8_MAX));

  const auto in = Reading(source);
  const auto out = Writing(destination);
  for (int64_t y = 0; y < in.height; ++y)
    kernels::MarkAtLeast(in[y], flip, bound, mark, out[y], in.width);
}

int64_t AutomaticThreshold(const core::ImageBufferInfo& source) {
  const Histogram histogram = TakeHistogram(source);
  double count = 0;
  double sum = 0;
  for (int level = 0; level <= UINT8_MAX; ++level) {
    count += static_cast<double>(histogram[level]);
    sum += static_cast<double>(histogram[level] * level);
  }

  // In a uniform image no level splits the pixels, so this value survives to the end.
  int64_t firstBest = Reading(source)[0][0];
  int64_t lastBest = firstBest;
  double bestSeparation = 0;
  double darkCount = 0;
  double darkSum = 0;
  for (int level = 0; level < UINT8_MAX; ++level) {
    darkCount += static_cast<double>(histogram[level]);
    darkSum += static_cast<double>(histogram[level] * level);
    const double brightCount = count - darkCount;
    if (darkCount == 0 || brightCount == 0)
      continue;
    const double meanGap = (sum - darkSum) / brightCount - darkSum / darkCount;
    const double separation = darkCount * brightCount * meanGap * meanGap;
    if (separation > bestSeparation) {
      bestSeparation = separation;
      firstBest = level;
    }
    // Empty levels leave the sums unchanged and tie exactly. With only 50 and 200 present, levels
    // 50 to 199 tie and the result is 125.
    if (separation == bestSeparation)
      lastBest = level;
  }
  return (firstBest + lastBest + 1) / 2;
}

int64_t PercentileThreshold(const core::ImageBufferInfo& source, int64_t percent) {
  const Histogram histogram = TakeHistogram(source);
  const auto pixels = Reading(source);
  int64_t count = 0;
  for (int level = 0; level < UINT8_MAX; ++level) {
    count += histogram[level];
    // Multiplying out avoids a rounded division: 50 percent of 10 pixels needs a count of 5.
    if (100 * count >= percent * pixels.width * pixels.height)
      return level;
  }
  return UINT8_MAX;
}

}  // namespace qvl::image
