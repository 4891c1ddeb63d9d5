#pragma once

#include <limits>

#include "geomfit/fit_result.h"
#include "geomfit/point_range.h"

namespace qvl::cal::geomfit {

struct CircleConstraints {
  // None, or two points for the circle to pass through, in the units of the fitted points. Any more are
  // ignored, and two equal ones do not bind the fit.
  Points throughPoints;

  // In the units of the result.
  double minimumRadius = 0;
  double maximumRadius = std::numeric_limits<double>::infinity();
};

// The algebraic fit, which minimises the sum of (|p - centre|^2 - radius^2)^2. The error is the RMS of that
// residual, in the points' units squared and before any bound on the radius, divided by the scale. It is not
// a distance. A circle too large to hold in doubles fails the fit.
struct CircleFitResult : FitResult {
  double radius = 0;
  Point2d centre;

  // The arc that carries the points, in radians from the x axis towards the y axis. The start lies within the
  // first turn, and the end up to a turn later.
  double startAngle = 0;
  double endAngle = 0;

  double FitCircle(Points points, double scale, PointRange range = {},
                   const CircleConstraints& constraints = {});
  double FitCircleWeighted(Points points, Weights weights, double scale, PointRange range = {});
};

}  // namespace qvl::cal::geomfit
