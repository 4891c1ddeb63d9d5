#pragma once

#include "geomfit/fit_result.h"
#include "geomfit/point_range.h"

namespace qvl::cal::geomfit {

// How many ends of the major axis an arc passes.
enum class EllipseArcKind { NoVertex = 0, OneVertex = 1, BothVertices = 2 };

// A direct least-squares fit. Through-points, in the units of the fitted points, move it to the nearest conic
// that passes through all of them. A conic of the elliptic type without real points leaves the record
// invalid, but with its error.
struct EllipseFitResult : FitResult {
  double semiMajorAxis = 0;
  double semiMinorAxis = 0;
  Point2d centre;
  // Of the major axis, in radians from the x axis towards the y axis: in [0, pi) where the direct fit's conic
  // is positive at the origin of the points, else in [pi/2, 3 pi/2).
  double theta = 0;

  // Always the whole ellipse, in radians.
  double startAngle = 0;
  double endAngle = 0;

  EllipseArcKind arcKind = EllipseArcKind::NoVertex;
  Point2d vertex;            // one that the arc passes, if any
  double secondVertexY = 0;  // with BothVertices

  // The error is that of the eigenproblem: near the RMS algebraic residual, for a conic that is -1 at the
  // centroid, times the points' spread, and equal to it for an upright ellipse.
  double FitEllipse(Points points, double scale, PointRange range = {}, Points throughPoints = {});

  // Scales each axis by its own spread, and solves a smaller problem. The error is the RMS distance from the
  // points to the ellipse, to first order. A conic of the elliptic type without real points returns 0, its
  // error staying in the record.
  double FitEllipseStable(Points points, double scale, PointRange range = {}, Points throughPoints = {});

  // Judges by the range's first, middle and last point, and stores the vertices that the arc passes.
  EllipseArcKind ClassifyEllipseArc(Points points, double scale, PointRange range);
};

}  // namespace qvl::cal::geomfit
