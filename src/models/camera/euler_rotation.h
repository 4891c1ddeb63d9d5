#pragma once

#include <array>
#include <cmath>

#include "numeric/pose.h"

namespace qvl::cal {

// The rotation Rz Ry Rx of three angles in radians, with what its derivatives need: a change of angle i turns
// the result about axes[i], so that the derivative of R p is axes[i] x R p.
struct EulerRotation {
  EulerRotation(double aboutX, double aboutY, double aboutZ)
      : matrix(MultiplyMatrix3x3(RotationAboutZ(aboutZ),
                                 MultiplyMatrix3x3(RotationAboutY(aboutY), RotationAboutX(aboutX)))),
        axes{MatrixColumn(matrix, 0), Point3d{-std::sin(aboutZ), std::cos(aboutZ), 0}, Point3d{0, 0, 1}} {}

  Matrix3x3 matrix;
  std::array<Point3d, 3> axes;
};

}  // namespace qvl::cal
