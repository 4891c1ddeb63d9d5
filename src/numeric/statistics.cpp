/*
 * Accumulates count, sum, squares and extremes, and derives mean and deviation from them on
 * finishing. The windowed form sorts the samples, grows one window around each of several starting
 * ranks, and keeps the one with the least deviation relative to its mean. Windows are grown
 * independently and may overlap.
 */
#include "numeric/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

double DistanceFromMean(double sample, double mean, WindowDistance distance) {
  if (distance == WindowDistance::Absolute)
    return std::abs(sample - mean);
  // Around a mean of 10, samples 5 and 20 are equally far by ratio, 2 each, but 5 and 10 apart by
  // difference.
  const auto [low, high] = std::minmax(sample, mean);
  return low == 0 ? 1 : high / low;
}

StatisticsAccumulator GrowWindow(std::span<const double> sorted, int64_t centre, int64_t windowSize,
                                 WindowDistance distance) {
  StatisticsAccumulator window = ComputeStatistics(sorted.subspan(centre, 1));
  int64_t left = centre - 1;
  int64_t right = centre + 1;
  bool tieGoesLeft = false;
  const auto leftIsNearer = [&] {
    const double toLeft = DistanceFromMean(sorted[left], window.mean, distance);
    const double toRight = DistanceFromMean(sorted[right], window.mean, distance);
    if (toLeft != toRight)
      return toLeft < toRight;
    // Ties alternate, starting on the left, so evenly spaced samples don't pull the window to one
    // side.
    tieGoesLeft = !tieGoesLeft;
    return tieGoesLeft;
  };
  while (window.count < windowSize) {
    // The bounds are tested first, as leftIsNearer reads both neighbours. The window must not
    // exceed the sample count, or right would run off the end.
    const bool takeLeft = left >= 0 && (right == std::ssize(sorted) || leftIsNearer());
    window.AddStatisticsValue(sorted[takeLeft ? left-- : right++]);
    // The next comparison needs the mean with this sample included.
    window.FinishStatistics();
  }
  return window;
}

}  // namespace

void StatisticsAccumulator::BeginStatistics(bool reset) {
  if (reset)
    InitStatistics();
  if (count == 0) {
    // The empty markers are swapped here so that the first value replaces both.
    minimum = kNoData;
    maximum = -kNoData;
  }
}

void StatisticsAccumulator::AddStatisticsValue(double value) {
  ++count;
  sum += value;
  sumOfSquares += value * value;
  minimum = std::min(minimum, value);
  maximum = std::max(maximum, value);
}

void StatisticsAccumulator::FinishStatistics() {
  if (count < 1) {
    InitStatistics();
    return;
  }
  const auto n = static_cast<double>(count);
  mean = sum / n;
  // For 1, 2, 3 this is (3 * 14 - 36) / 6 = 1. Rounding can make the difference slightly negative,
  // which abs keeps out of the root.
  variance = count < 2 ? 0 : std::abs((n * sumOfSquares - sum * sum) / (n * (n - 1)));
  standardDeviation = std::sqrt(variance);
}

StatisticsAccumulator ComputeStatistics(std::span<const double> samples) {
  StatisticsAccumulator statistics;
  statistics.BeginStatistics();
  for (const double sample : samples)
    statistics.AddStatisticsValue(sample);
  statistics.FinishStatistics();
  return statistics;
}

StatisticsAccumulator ComputeWindowedStatistics(std::span<double> samples, int64_t windowSize,
                                                WindowDistance distance) {
  const int64_t total = std::ssize(samples);
  windowSize = std::max<int64_t>(windowSize, 1);
  if (windowSize >= total)
    return ComputeStatistics(samples);

  std::sort(samples.begin(), samples.end());
  const int64_t windowCount = (total + windowSize - 1) / windowSize;
  // Ten samples in windows of 3 give 4 windows, a step of 2 and centres 2, 4, 6 and 8.
  const double step = static_cast<double>(total) / static_cast<double>(windowCount + 1);
  StatisticsAccumulator best;
  double bestVariation = std::numeric_limits<double>::max();
  for (int64_t i = 1; i <= windowCount; ++i) {
    const auto centre = static_cast<int64_t>(RoundHalfUp(static_cast<double>(i) * step));
    const StatisticsAccumulator window = GrowWindow(samples, centre, windowSize, distance);
    // A zero mean has no relative variation, so such a window only fills an empty result and
    // leaves bestVariation untouched.
    if (window.mean == 0) {
      if (best.count == 0)
        best = window;
    } else if (const double variation = window.standardDeviation / window.mean; variation <= bestVariation) {
      bestVariation = variation;
      best = window;
    }
  }
  return best;
}

}  // namespace qvl::cal
