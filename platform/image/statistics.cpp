/*
 * Scans a whole image for its extremes or its histogram. The bounded search works on the histogram
 * instead of the pixels, so its cost after one counting pass is fixed.
 */
#include "platform/image/statistics.h"

#include <algorithm>
#include <limits>

#include "platform/image/plane.h"

namespace qvl::image {
namespace {

template <typename T>
Extremes ExtremesOf(Plane<const T> pixels) {
  // The start values are the wrong way round so that the first pixel replaces both. Without pixels
  // they remain, and minimum exceeds maximum.
  T minimum = std::numeric_limits<T>::max();
  T maximum = std::numeric_limits<T>::min();
  for (int64_t y = 0; y < pixels.height; ++y) {
    for (const T value : pixels.Row(y)) {
      minimum = std::min(minimum, value);
      maximum = std::max(maximum, value);
    }
  }
  return {minimum, maximum};
}

}  // namespace

Extremes FindExtremes(const core::ImageBufferInfo& source) {
  if (source.type == core::SampleType::UInt16)
    return ExtremesOf(Reading<uint16_t>(source));
  return source.type == core::SampleType::Int8 ? ExtremesOf(Reading<int8_t>(source))
                                               : ExtremesOf(Reading(source));
}

std::optional<Extremes> FindExtremesWithin(const core::ImageBufferInfo& source, Extremes bounds) {
  const Histogram histogram = TakeHistogram(source);
  std::optional<Extremes> found;
  for (int64_t level = 0; level <= UINT8_MAX; ++level) {
    // Levels ascend, so the first hit fixes the minimum and later ones move only the maximum.
    // Levels 10, 20 and 30 within 15 to 40 give 20 and 30; no hit leaves the result empty.
    if (histogram[level] > 0 && level >= bounds.minimum && level <= bounds.maximum)
      found = Extremes{found ? found->minimum : level, level};
  }
  return found;
}

Histogram TakeHistogram(const core::ImageBufferInfo& source) {
  // Neighbouring pixels are often equal. With a table each, one increment need not wait for the last.
  constexpr int kTables = 4;
  std::array<Histogram, kTables> tables = {};
  const auto pixels = Reading(source);
  for (int64_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels[y];
    int64_t x = 0;
    for (; x + kTables <= pixels.width; x += kTables) {
      for (int table = 0; table < kTables; ++table)
        ++tables[table][row[x + table]];
    }
    // Up to three pixels are left at the end of a row, and any table may count them because the
    // tables are added up.
    for (; x < pixels.width; ++x)
      ++tables[0][row[x]];
  }

  Histogram histogram = {};
  for (const Histogram& table : tables)
    std::transform(table.begin(), table.end(), histogram.begin(), histogram.begin(), std::plus());
  return histogram;
}

}  // namespace qvl::image
