#pragma once

#include <optional>
#include <span>

#include "foundation/point.h"
#include "numeric/pose.h"

namespace qvl::cal {

// A projective map of the plane: (u, v, w) = M (x, y, 1) gives the point (u / w, v / w).
struct Homography {
  Matrix3x3 matrix{};
  double minimumW = 0;  // a point whose |w| is smaller lies too near the horizon to be converted
};

// The least-squares solution of the linear equations u w = M0 (x, y, 1) and v w = M1 (x, y, 1), with w = 1 in
// the middle of the source points, scaled so that its last element is 1. Nothing unless both sets hold four
// points of which no three are in line.
std::optional<Matrix3x3> FitHomography(std::span<const Point2d> source, std::span<const Point2d> target);

// The inverse, up to a factor.
Matrix3x3 Adjugate(const Matrix3x3& m);

// Signs the matrix so that w is positive for most of the points, and puts the horizon at a thousandth of
// their smallest |w|.
Homography NormaliseHomographySign(const Matrix3x3& matrix, std::span<const Point2d> points);

}  // namespace qvl::cal
