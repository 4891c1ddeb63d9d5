// The part of a rectangle that a calibration can convert, which a horizon may cut short.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "api/context/warp_map_cache.h"
#include "foundation/point.h"

namespace qvl::cal {

// In order around the rectangle.
constexpr std::array<Point2d, 4> CornersOf(Point2d first, Point2d last) {
  return {first, {first.x, last.y}, last, {last.x, first.y}};
}

// The last point that converts on the way from `good` to `bad`, to within one unit.
template <typename Convert>
ConvertedPoint BisectTransformableEdge(Convert convert, ConvertedPoint good, Point2d bad) {
  constexpr double kLog2Of10 = 3.321928094887362;
  const double halvings = std::ceil(std::log10(Length(bad - good.point)) * kLog2Of10);
  for (int i = 0; i < halvings; ++i) {
    const Point2d middle = (good.point + bad) / 2;
    if (const std::optional<Point2d> result = convert(middle))
      good = {middle, *result};
    else
      bad = middle;
  }
  return good;
}

// The corners that convert, and in place of each other corner the nearest points on its edges that do.
// convert(point) gives an optional point.
template <typename Convert>
std::vector<ConvertedPoint> ConvertibleOutline(const std::array<Point2d, 4>& corners, Convert convert) {
  constexpr size_t kCount = 4;
  std::vector<ConvertedPoint> outline;
  std::array<std::optional<Point2d>, kCount> results;
  for (size_t i = 0; i < kCount; ++i) {
    results[i] = convert(corners[i]);
    if (results[i])
      outline.push_back({corners[i], *results[i]});
  }
  for (size_t i = 0; i < kCount; ++i) {
    for (const size_t neighbour : {(i + kCount - 1) % kCount, (i + 1) % kCount}) {
      if (!results[i] && results[neighbour])
        outline.push_back(
            BisectTransformableEdge(convert, {corners[neighbour], *results[neighbour]}, corners[i]));
    }
  }
  return outline;
}

}  // namespace qvl::cal
