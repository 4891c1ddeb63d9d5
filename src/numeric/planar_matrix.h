#pragma once

#include <array>

#include "numeric/dense_matrix.h"
#include "numeric/status.h"

// Maps of the plane held in dense matrices.

namespace qvl::cal {

enum class PlanarTransformType {
  Identity = 0,
  Rotation = 1,     // by a degrees, counter-clockwise where y points down
  Scaling = 2,      // by (a, b)
  ShearX = 3,       // x' = x - a y
  ShearY = 4,       // y' = y - a x
  Translation = 5,  // by (a, b)
};

// Makes m the 3 x 3 homogeneous matrix of the transform. With `combine`, the transform goes in front of the
// one that m holds: points meet the new one first.
void SetPlanarTransform(CDenseMatrix& m, PlanarTransformType type, bool combine, double a, double b);

// Four points, and the upright rectangle that they are to be mapped onto: to (x0, y0), (x1, y0), (x1, y1) and
// (x0, y1) in turn.
struct RectangleCorrespondence {
  std::array<Point2d, 4> points;
  Point2d corner0;
  Point2d corner1;
};

// The least-squares map p -> M p + t, with M 2 x 2. The correspondence is left centred on the centroid of its
// points. Points on one line give NoConvergence and leave M and t alone.
NumericStatus FitAffineToRectangle(CDenseMatrix& m, RectangleCorrespondence& correspondence, Point2d& t,
                                   Point2d* centroid = nullptr);

}  // namespace qvl::cal
