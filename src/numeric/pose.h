#pragma once

#include <array>
#include <span>

#include "foundation/point.h"

namespace qvl::cal {

using Matrix3x3 = std::array<double, 9>;   // row-major
using Matrix4x4 = std::array<double, 16>;  // row-major

inline constexpr Matrix3x3 kIdentityRotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A rigid motion p' = R p + t. A coordinate system's pose maps its own coordinates to absolute ones.
struct RigidPose {
  Matrix3x3 rotation = kIdentityRotation;
  Point3d translation;
};

// ---- 3 x 3 matrices

constexpr Point3d MatrixRow(const Matrix3x3& m, int row) {
  return {m[3 * row], m[3 * row + 1], m[3 * row + 2]};
}

constexpr Point3d MatrixColumn(const Matrix3x3& m, int column) {
  return {m[column], m[3 + column], m[6 + column]};
}

constexpr Point3d ApplyMatrix3x3(const Matrix3x3& m, Point3d p) {
  return {Dot(MatrixRow(m, 0), p), Dot(MatrixRow(m, 1), p), Dot(MatrixRow(m, 2), p)};
}

constexpr Matrix3x3 TransposeMatrix3x3(const Matrix3x3& m) {
  return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

constexpr Matrix3x3 MultiplyMatrix3x3(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 product{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      product[3 * row + column] = Dot(MatrixRow(a, row), MatrixColumn(b, column));
  }
  return product;
}

constexpr double Determinant3x3(const Matrix3x3& m) {
  return Dot(MatrixRow(m, 0), Cross(MatrixRow(m, 1), MatrixRow(m, 2)));
}

// Active, right-handed rotations of column vectors: RotationAboutZ turns the x axis towards the y axis.
Matrix3x3 RotationAboutX(double radians);
Matrix3x3 RotationAboutY(double radians);
Matrix3x3 RotationAboutZ(double radians);

// The squared Frobenius norm of R R^T - I.
double RotationOrthonormalityError(const Matrix3x3& rotation);

// Orthonormal as far as a matrix of 32-bit floats can be: each element of R R^T - I within about 1e-6 (a
// squared norm of 1e-12), while a float's rounding leaves it near 1e-7. A reflection is orthonormal; a matrix
// with a NaN is not.
bool IsOrthonormal(const Matrix3x3& rotation);

// ---- Applying, composing and inverting

constexpr Point3d ApplyPose(const RigidPose& pose, Point3d p) {
  return ApplyMatrix3x3(pose.rotation, p) + pose.translation;
}

constexpr void ApplyPoseInPlace(const RigidPose& pose, Point3d& p) { p = ApplyPose(pose, p); }

// The motion that applies `first`, then `second`.
constexpr RigidPose ComposePoses(const RigidPose& first, const RigidPose& second) {
  return {MultiplyMatrix3x3(second.rotation, first.rotation), ApplyPose(second, first.translation)};
}

// The matrix product left * right, which applies `right` first: the opposite order to ComposePoses.
constexpr RigidPose ComposePosesAliasSafe(const RigidPose& left, const RigidPose& right) {
  return ComposePoses(right, left);
}

constexpr void AppendPose(RigidPose& pose, const RigidPose& next) { pose = ComposePoses(pose, next); }
constexpr void PrependPose(RigidPose& pose, const RigidPose& before) { pose = ComposePoses(before, pose); }

// The rotation must be orthonormal: it is only transposed.
constexpr RigidPose InvertedPoseCopy(const RigidPose& pose) {
  const Matrix3x3 inverse = TransposeMatrix3x3(pose.rotation);
  return {inverse, -ApplyMatrix3x3(inverse, pose.translation)};
}

constexpr void InvertPose(RigidPose& pose) { pose = InvertedPoseCopy(pose); }

// ---- Tests

// Element by element, with a relative tolerance. A NaN never counts as a difference.
bool PosesNearlyEqual(const RigidPose& a, const RigidPose& b, double tolerance);
bool PosesEqual(const RigidPose& a, const RigidPose& b);

// Exactly a turn about Z and a shift within the plane Z = 0.
constexpr bool IsPlanarPose(const RigidPose& pose) {
  return pose.rotation[8] == 1 && pose.translation.z == 0;
}

// Whether the plane Z = 0 maps onto itself, either way up, with a tilt below 0.0002 radians.
bool TestPoseKeepsPlane(const RigidPose& pose);

// A quick, exact test for the identity, which trusts the rotation to be orthonormal.
constexpr bool HasUnitDiagonalAndNoTranslation(const RigidPose& pose) {
  return pose.rotation[0] == 1 && pose.rotation[4] == 1 && pose.rotation[8] == 1 &&
         pose.translation == Point3d{};
}

// ---- Repairing a rotation that has drifted

// Replaces the rotation by the nearest orthonormal matrix. A reflection stays a reflection.
void OrthonormalizeRotation(RigidPose& pose);
bool NeedsOrthonormalization(const RigidPose& pose);
void OrthonormalizeIfNeeded(RigidPose& pose);

// With `check`, the rotation is orthonormalised if it needs it.
void SetRotationChecked(RigidPose& pose, const Matrix3x3& rotation, bool check);

// ---- Row-major matrix forms

// [R t; 0 0 0 1]
Matrix4x4 PoseToMatrix4x4(const RigidPose& pose);

// From [R t]. With `orthonormalize`, the rotation is orthonormalised if it needs it.
RigidPose PoseFromMatrix3x4(std::span<const double, 12> matrix, bool orthonormalize);

// The same from the first three rows.
inline RigidPose PoseFromMatrix4x4(const Matrix4x4& matrix, bool orthonormalize) {
  return PoseFromMatrix3x4(std::span(matrix).first<12>(), orthonormalize);
}

}  // namespace qvl::cal
