/*
 * Shared helpers for the calibration tests: single-point conversions on top of the list call,
 * matchers that report how far off a value is, and a set of points that do not lie in one plane.
 */
#pragma once

#include <array>
#include <cfloat>
#include <cmath>

#include "support/api_test.h"
#include "support/scene_calibration.h"

namespace qvl::test {

inline Vec2 Convert(QVL_ID id, int64_t transformType, Vec2 point) {
  Vec2 result;
  QcalTransformCoordinateList(id, transformType, 1, &point.x, &point.y, &result.x, &result.y);
  return result;
}

inline Vec2 ToWorld(QVL_ID id, Vec2 pixel, int64_t options = 0) {
  return Convert(id, Q_FROM_PIXELS + options, pixel);
}
inline Vec2 ToPixel(QVL_ID id, Vec2 world, int64_t options = 0) {
  return Convert(id, Q_TO_PIXELS + options, world);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Vec2 to
// give readable failures.
inline void PrintTo(Vec2 point, std::ostream* out) { *out << '(' << point.x << ", " << point.y << ')'; }

MATCHER_P2(IsNear, expected, tolerance, "") {
  *result_listener << "which is " << Distance(arg, expected) << " away";
  return Distance(arg, expected) <= tolerance;
}

// A point that cannot be converted comes back with both coordinates at DBL_MAX.
MATCHER(IsUnconvertible, "") { return arg.x == DBL_MAX && arg.y == DBL_MAX; }

MATCHER_P3(IsPose, expected, degrees, distance, "") {
  const double turned = DegreesBetween(arg, expected),
               moved = Distance(arg.translation, expected.translation);
  *result_listener << "which is " << turned << " degrees and " << moved << " units away";
  return turned <= degrees && moved <= distance;
}

// The grid's points on terraces of different heights.
inline std::vector<Vec3> SteppedPoints(const GridLayout& grid) {
  std::vector<Vec3> points = grid.Points();
  // i * i % 5 runs through 0, 1, 4, 4, 1, so a row spacing of 20 gives heights 0, -20, -80, -80
  // and -20.
  for (size_t i = 0; i < points.size(); ++i)
    points[i].z = -grid.rowSpacing * static_cast<double>(i * i % 5);
  return points;
}

}  // namespace qvl::test
