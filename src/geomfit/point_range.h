#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal::geomfit {

using Points = std::span<const Point2d>;
using Weights = std::span<const double>;  // indexed like the points

// The indices start, start + step, ... up to end. Unless start < end the range wraps, as on a closed contour:
// it runs to the last point, and then 0, step, ... up to end. With start = end that point is taken twice.
struct PointRange {
  static constexpr int64_t kLastPoint = -1;

  int64_t start = 0;
  int64_t end = kLastPoint;
  int64_t step = 1;
};

// The range with its end spelt out; nothing when an index is outside the points or the step is below 1.
std::optional<PointRange> ResolveRange(Points points, PointRange range);

// Zero for a range that cannot be resolved.
int64_t CountRangePoints(Points points, PointRange range);

struct WeightedPoint {
  Point2d offset;  // from the centroid
  double weight = 1;
};

// The points of a range, centred so that sums over them lose nothing to a distant origin.
struct PointSample {
  std::vector<WeightedPoint> points;
  double totalWeight = 0;
  Point2d centroid;  // meaningless when the total weight is zero
  Point2d first;     // the point at the range's start
  Point2d last;      // the point at its end, even when the step passes over it
  Point2d middle;    // the point (start + end) / 2, or end / 2 for a range that wraps

  // Weighted sums of the offsets' products.
  double xx = 0;
  double xy = 0;
  double yy = 0;

  double count() const { return static_cast<double>(points.size()); }
};

// Without weights every point counts once. Gives nothing for input that no fit can use, a bad scale included.
std::optional<PointSample> SamplePoints(Points points, std::optional<Weights> weights, double scale,
                                        PointRange range);

}  // namespace qvl::cal::geomfit
