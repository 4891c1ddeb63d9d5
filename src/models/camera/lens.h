#pragma once

// Radial distortion with one coefficient, in normalised camera coordinates:
//
//   ideal = (1 + k |observed|^2) observed.
//
// Adding the distortion means solving s + c s^3 = 1, with c = k |ideal|^2, for s = |observed| / |ideal|.

#include <cmath>

#include "foundation/point.h"

namespace qvl::cal {

constexpr Point2d UndistortPoint(double distortion, Point2d observed) {
  return (1 + distortion * SquaredLength(observed)) * observed;
}

// Below this c the lens folds back before it reaches the ideal radius, and s leads to the radius of the fold.
inline constexpr double kFoldDistortion = -4.0 / 27;

// Cardano's formula for s.
double SolveDistortionInClosedForm(double c);

// Within this range Newton's method from s = 1 is much faster than the closed form.
inline constexpr double kLowestIteratedDistortion = -0.14;
inline constexpr double kHighestIteratedDistortion = 100;

inline double SolveDistortion(double c) {
  if (!(c > kLowestIteratedDistortion && c < kHighestIteratedDistortion))
    return SolveDistortionInClosedForm(c);

  // A step is s := (1 + 2 c s^3) / (1 + 3 c s^2). Keeping s as a fraction spares the divisions of the first
  // four, which are all that an ordinary lens needs.
  double numerator = 1 + 2 * c, denominator = 1 + 3 * c;
  for (int step = 0; step < 3; ++step) {
    const double curvature = c * numerator * numerator, squared = denominator * denominator;
    numerator = squared * denominator + 2 * curvature * numerator;
    denominator *= squared + 3 * curvature;
  }
  constexpr double kTolerance = 1e-14;
  double s = numerator / denominator;
  while (std::abs(s + c * s * s * s - 1) > kTolerance)
    s = (1 + 2 * c * s * s * s) / (1 + 3 * c * s * s);
  return s;
}

inline Point2d DistortPoint(double distortion, Point2d ideal) {
  constexpr double kOnAxis = 1e-5;
  constexpr double kNegligible = 1e-12;
  const double c = distortion * SquaredLength(ideal);
  if (std::abs(c) < kNegligible || (std::abs(ideal.x) < kOnAxis && std::abs(ideal.y) < kOnAxis))
    return ideal;
  return SolveDistortion(c) * ideal;
}

}  // namespace qvl::cal
