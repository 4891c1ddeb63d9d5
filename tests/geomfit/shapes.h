/*
 * Makes points for the fitting tests, on an ellipse or a sloping line, can add noise to them, and
 * supplies a matcher that accepts a point within a given distance. The output repeats from run to
 * run because the noise engine has a fixed seed.
 */
#pragma once

#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/point.h"
#include "numeric/angle.h"

namespace qvl::cal::geomfit {

struct Ellipse {
  Point2d centre;
  double semiMajor = 1;
  double semiMinor = 1;
  double degrees = 0;

  Point2d At(double parameterDegrees) const {
    const double t = DegreesToRadians(parameterDegrees);
    const Point2d axis{std::cos(DegreesToRadians(degrees)), std::sin(DegreesToRadians(degrees))};
    return centre + semiMajor * std::cos(t) * axis + semiMinor * std::sin(t) * Point2d{-axis.y, axis.x};
  }

  // Both ends are included, so count must be at least 2, and an arc of 360 degrees holds its first
  // point twice.
  std::vector<Point2d> Arc(double fromDegrees, double toDegrees, int count = 60) const {
    std::vector<Point2d> points(count);
    for (int i = 0; i < count; ++i)
      points[i] = At(fromDegrees + (toDegrees - fromDegrees) * i / (count - 1));
    return points;
  }
};

inline std::vector<Point2d> WithNoise(std::vector<Point2d> points, double sigma) {
  // The engine starts anew in each call, so equal input gives equal noise.
  std::mt19937 engine(1);
  std::normal_distribution<double> noise;
  for (Point2d& point : points)
    point += sigma * Point2d{noise(engine), noise(engine)};
  return points;
}

inline std::vector<Point2d> SlopingLine() {
  std::vector<Point2d> points;
  for (int i = 0; i < 20; ++i)
    points.push_back({100.1 + 7.3 * i, -50.7 + 3.1 * i});
  return points;
}

MATCHER_P2(IsNearPoint, expected, tolerance, "") {
  *result_listener << "at a distance of " << Length(arg - expected);
  return Length(arg - expected) <= tolerance;
}

}  // namespace qvl::cal::geomfit
