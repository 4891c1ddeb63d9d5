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

// SolveDistortion's steps: those taken as a fraction after the first, and the residual that ends them. A
// residual r leaves s within r / (1 + 3 c s^2) of the root.
inline constexpr int kFractionSteps = 3;
inline constexpr double kDistortionTolerance = 1e-14;

inline double SolveDistortion(double c) {
  if (!(c > kLowestIteratedDistortion && c < kHighestIteratedDistortion))
    return SolveDistortionInClosedForm(c);

  // A step is s := (1 + 2 c s^3) / (1 + 3 c s^2). Keeping s as a fraction spares the divisions of the first
  // four, which are all that an ordinary lens needs.
  double numerator = 1 + 2 * c, denominator = 1 + 3 * c;
  for (int step = 0; step < kFractionSteps; ++step) {
    const double curvature = c * numerator * numerator, squared = denominator * denominator;
    numerator = squared * denominator + 2 * curvature * numerator;
    denominator *= squared + 3 * curvature;
  }
  double s = numerator / denominator;
  while (std::abs(s + c * s * s * s - 1) > kDistortionTolerance)
    s = (1 + 2 * c * s * s * s) / (1 + 3 * c * s * s);
  return s;
}

// A point this near the axis, or a lens term this small, leaves the point where it is. The root would move
// it by about |c| times its radius.
inline constexpr double kNearAxis = 1e-5;
inline constexpr double kNegligibleDistortion = 1e-12;

inline Point2d DistortPoint(double distortion, Point2d ideal) {
  const double c = distortion * SquaredLength(ideal);
  if (std::abs(c) < kNegligibleDistortion || (std::abs(ideal.x) < kNearAxis && std::abs(ideal.y) < kNearAxis))
    return ideal;
  return SolveDistortion(c) * ideal;
}

}  // namespace qvl::cal
