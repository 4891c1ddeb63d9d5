/*
 * Builds rotation matrices, converts poses to and from row-major matrices, and measures and
 * repairs the drift of a rotation from orthonormality. A matrix that comes in through
 * PoseFromMatrix3x4 passes to SetRotationChecked, which on request measures its error and replaces
 * it only when that exceeds the drift limit. Inverting a pose merely transposes its rotation, so
 * it relies on this repair having been done where it was needed.
 */
#include "numeric/pose.h"

#include <algorithm>
#include <cmath>

#include "numeric/golub_reinsch.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

// Far stricter than the tolerance below: a rotation with an error of 1e-14, typical of 32-bit
// input, passes IsOrthonormal and is still repaired.
constexpr double kDriftLimit = 1e-20;               // on RotationOrthonormalityError
constexpr double kOrthonormalityTolerance = 1e-12;  // on the same
constexpr double kPlaneTiltLimit = 0.0002;

}  // namespace

Matrix3x3 RotationAboutX(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}

Matrix3x3 RotationAboutY(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}

Matrix3x3 RotationAboutZ(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// R R^T is symmetric, so each product of two different rows stands for two elements and counts
// twice. The identity scaled by 1.001 gives 3 * 0.002001^2, about 1.2e-5.
double RotationOrthonormalityError(const Matrix3x3& rotation) {
  const Point3d x = MatrixRow(rotation, 0);
  const Point3d y = MatrixRow(rotation, 1);
  const Point3d z = MatrixRow(rotation, 2);
  return Square(Dot(x, x) - 1) + Square(Dot(y, y) - 1) + Square(Dot(z, z) - 1) +
         2 * (Square(Dot(x, y)) + Square(Dot(x, z)) + Square(Dot(y, z)));
}

bool IsOrthonormal(const Matrix3x3& rotation) {
  return RotationOrthonormalityError(rotation) <= kOrthonormalityTolerance;
}

bool PosesNearlyEqual(const RigidPose& a, const RigidPose& b, double tolerance) {
  return std::ranges::equal(PoseToMatrix4x4(a), PoseToMatrix4x4(b),
                            [tolerance](double x, double y) { return ValuesNearlyEqual(x, y, tolerance); });
}

bool PosesEqual(const RigidPose& a, const RigidPose& b) { return PosesNearlyEqual(a, b, 0); }

bool TestPoseKeepsPlane(const RigidPose& pose) {
  return pose.translation.z == 0 && std::abs(pose.rotation[6]) + std::abs(pose.rotation[7]) < kPlaneTiltLimit;
}

// With R = U W V^T, the nearest orthonormal matrix is U V^T.
void OrthonormalizeRotation(RigidPose& pose) {
  // The decomposition works in place: the array goes in holding R^T and comes out holding U^T. The
  // singular values are dropped, which removes the stretch. If it does not finish, the pose keeps
  // its old rotation.
  Matrix3x3 uTransposed = TransposeMatrix3x3(pose.rotation);
  Matrix3x3 vTransposed{};
  std::array<double, 3> singularValues{};
  if (GolubReinschSvd(uTransposed, singularValues, vTransposed) == NumericStatus::Done)
    pose.rotation = MultiplyMatrix3x3(TransposeMatrix3x3(uTransposed), vTransposed);
}

bool NeedsOrthonormalization(const RigidPose& pose) {
  // A NaN makes this comparison false, so such a rotation is left as it is.
  return RotationOrthonormalityError(pose.rotation) > kDriftLimit;
}

void OrthonormalizeIfNeeded(RigidPose& pose) {
  if (NeedsOrthonormalization(pose))
    OrthonormalizeRotation(pose);
}

void SetRotationChecked(RigidPose& pose, const Matrix3x3& rotation, bool check) {
  pose.rotation = rotation;
  if (check)
    OrthonormalizeIfNeeded(pose);
}

Matrix4x4 PoseToMatrix4x4(const RigidPose& pose) {
  const auto& [r, t] = pose;
  return {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0, 0, 0, 1};
}

RigidPose PoseFromMatrix3x4(std::span<const double, 12> matrix, bool orthonormalize) {
  const auto& m = matrix;
  RigidPose pose{.translation = {m[3], m[7], m[11]}};
  SetRotationChecked(pose, {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, orthonormalize);
  return pose;
}

}  // namespace qvl::cal
