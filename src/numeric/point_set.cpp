/*
 * Answers geometric questions about a set of points without changing it. The collinearity test and
 * the hull both rest on Orientation, the first within a tolerance and the second by comparing it
 * with exactly zero. The hull sorts and returns indices, so its result refers to positions in the
 * caller's span.
 */
#include "numeric/point_set.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

namespace qvl::cal {

bool ArePointsCollinear(std::span<const Point2d> points) {
  if (points.empty())
    return true;
  // Points that were computed to lie on a line miss it by a few roundings of their coordinates.
  constexpr double kRounding = 1e-13;
  const Point2d first = points.front();
  const Point2d farthest =
      std::ranges::max(points, {}, [first](Point2d p) { return SquaredLength(p - first); });
  // Orientation is the base length times a point's distance from the line, so this allows a
  // distance of 1e-13 times the sum of the two lengths. For first (1000, 0) and farthest (2000, 0)
  // the tolerance is 3e-7, a distance of 3e-10.
  const double tolerance = std::max(kRounding * (Length(first) + Length(farthest)) * Length(farthest - first),
                                    std::numeric_limits<double>::min());
  return std::ranges::all_of(
      points, [&](Point2d p) { return std::abs(Orientation(farthest, p, first)) <= tolerance; });
}

bool AreAllFinite(std::span<const Point2d> points) {
  return std::all_of(points.begin(), points.end(), [](Point2d point) { return IsFinite(point); });
}

BoundingBox BoundingBoxOf(std::span<const Point2d> points) {
  if (points.empty())
    return {};
  BoundingBox box{points.front(), points.front()};
  for (const Point2d point : points) {
    box.low = {std::min(box.low.x, point.x), std::min(box.low.y, point.y)};
    box.high = {std::max(box.high.x, point.x), std::max(box.high.y, point.y)};
  }
  return box;
}

// Andrew's monotone chain.
std::vector<int64_t> ConvexHull(std::span<const Point2d> points) {
  std::vector<int64_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  if (order.size() < 3)
    return order;
  std::sort(order.begin(), order.end(), [points](int64_t a, int64_t b) {
    return std::tie(points[a].x, points[a].y) < std::tie(points[b].x, points[b].y);
  });

  std::vector<int64_t> hull;
  for (int side = 0; side < 2; ++side) {
    const size_t start = hull.size();
    for (const int64_t index : order) {
      // Zero also pops, so duplicates and points along an edge do not become corners. Counting
      // from `start` keeps the second side from removing corners of the first.
      while (hull.size() >= start + 2 &&
             Orientation(points[hull[hull.size() - 2]], points[hull.back()], points[index]) <= 0)
        hull.pop_back();
      hull.push_back(index);
    }
    hull.pop_back();  // The other side begins with it.
    std::reverse(order.begin(), order.end());
  }
  return hull;
}

}  // namespace qvl::cal
