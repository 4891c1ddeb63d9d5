#pragma once

#include "numeric/rotation.h"

// The representations that travel in an array buffer. Both refuse a rotation that is not orthonormal, or is a
// reflection.

namespace qvl::cal {

// 3 x 3.
class CRotationMatrixRepresentation final : public CRotationRepresentation {
 public:
  void SetFromParameters(QVL_ID matrixId, RotationValues) override;
  void GetParameters(QVL_ID matrixId, RotationOutputs) const override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

 private:
  Matrix3x3 matrix_{};
};

// 4 x 4, [R t; 0 0 0 1]. The bottom row is not examined.
class CHomogeneousMatrixRepresentation final : public CRotationRepresentation {
 public:
  void SetFromParameters(QVL_ID matrixId, RotationValues) override;
  void GetParameters(QVL_ID matrixId, RotationOutputs) const override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

 private:
  Matrix4x4 matrix_{};
};

}  // namespace qvl::cal
