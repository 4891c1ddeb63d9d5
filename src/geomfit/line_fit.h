#pragma once

#include "geomfit/fit_result.h"
#include "geomfit/point_range.h"

namespace qvl::cal::geomfit {

// The line normal . p = rho with the least sum of squared distances. The error is their (weighted) RMS.
struct LineFitResult : FitResult {
  Point2d normal;  // (cos theta, sin theta)
  double rho = 0;
  Point2d firstEnd;  // the feet on the line of the range's first and last point
  Point2d lastEnd;
  double theta = 0;  // radians

  // Where the two ends would coincide, the last one is put one unit along the line.
  double FitLine(Points points, double scale, PointRange range = {});

  double FitLineWeighted(Points points, Weights weights, double scale, PointRange range = {});
};

}  // namespace qvl::cal::geomfit
