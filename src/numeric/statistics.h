#pragma once

#include <cstdint>
#include <span>

namespace qvl::cal {

// Running statistics: BeginStatistics, AddStatisticsValue for each value, then FinishStatistics.
struct StatisticsAccumulator {
  // A minimum and a maximum this far out mark an accumulator without data.
  static constexpr double kNoData = 1.7e307;

  double mean = 0;
  double sum = 0;
  double minimum = -kNoData;
  double maximum = kNoData;
  int64_t count = 0;
  double variance = 0;  // of a sample: divided by count - 1
  double standardDeviation = 0;
  double sumOfSquares = 0;

  void InitStatistics() { *this = {}; }

  // Without a reset, further values join those already counted.
  void BeginStatistics(bool reset = true);
  void AddStatisticsValue(double value);
  void FinishStatistics();
};

StatisticsAccumulator ComputeStatistics(std::span<const double> samples);

// How far a sample lies from the mean of a window.
enum class WindowDistance { Absolute, Ratio };

// The statistics of the most uniform group of `windowSize` samples. Windows are grown from evenly spaced
// ranks, always by the sample nearest to their mean, and the smallest coefficient of variation wins.
// Sorts the samples, unless one window holds them all.
StatisticsAccumulator ComputeWindowedStatistics(std::span<double> samples, int64_t windowSize,
                                                WindowDistance distance);

}  // namespace qvl::cal
