/*
 * Converts between the ways of writing down a rigid motion and the common form of a rotation
 * matrix with a translation. A representation is filled either from user values in degrees or from
 * a pose, and is then read out as values or as a pose, so any two forms can be converted by way of
 * RigidPose. Axis and angle are stored as a quaternion, and single-axis and Euler angles as
 * radians. Forms that hold only a rotation return a zero translation and ignore the one they are
 * given.
 */
#include "numeric/rotation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "numeric/angle.h"

namespace qvl::cal {
namespace {

constexpr double kSquaredNormTolerance = 1e-14;  // below it a length counts as 0; within it of 1, as 1
constexpr double kHalfTurnTraceLimit = 1e-5;     // on 4 w^2, below which w is too small to divide by
constexpr double kGimbalLockTolerance = 1e-7;    // on the sine of the middle angle

// Stops at the shorter of the two lists, so a caller may ask for fewer values than the form has,
// or supply more pointers than it needs.
void Deliver(std::initializer_list<double> values, RotationOutputs outputs) {
  for (size_t i = 0; i < std::min(values.size(), outputs.size()); ++i) {
    if (outputs[i] != nullptr)
      *outputs[i] = values.begin()[i];
  }
}

double SquaredNorm(const Quaternion& q) { return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z; }

// The norm must not be zero. Callers see to that by testing it first or by building q around a
// component well away from zero.
Quaternion Normalized(const Quaternion& q) {
  const double norm = std::sqrt(SquaredNorm(q));
  return {q.w / norm, q.x / norm, q.y / norm, q.z / norm};
}

Matrix3x3 RotationAbout(Axis axis, double radians) {
  // Indexed by the enumerator's value, so the order must match that of Axis.
  constexpr std::array kRotations = {RotationAboutX, RotationAboutY, RotationAboutZ};
  return kRotations[static_cast<size_t>(axis)](radians);
}

}  // namespace

void RotationToPose(const CRotationRepresentation& representation, RigidPose& pose) {
  representation.ToRotationTranslation(pose.rotation, pose.translation);
}

void RotationFromPose(CRotationRepresentation& representation, const RigidPose& pose) {
  representation.FromRotationTranslation(pose.rotation, pose.translation);
}

RigidPose GetRotationPose(const CRotationRepresentation& representation) {
  // Starts as the identity rotation, which is what remains for a form such as
  // CPlanePreservationTest that writes nothing.
  RigidPose pose;
  RotationToPose(representation, pose);
  return pose;
}

// ---- Forms without a rotation

void CIdentityRepresentation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  rotation = kIdentityRotation;
  translation = {};
}

void CTranslationRepresentation::SetFromParameters(QVL_ID, RotationValues values) {
  // The caller must supply at least three values, as indexing a span does not check its length.
  translation_ = {values[0], values[1], values[2]};
}

void CTranslationRepresentation::GetParameters(QVL_ID, RotationOutputs outputs) const {
  Deliver({translation_.x, translation_.y, translation_.z}, outputs);
}

void CTranslationRepresentation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  rotation = kIdentityRotation;
  translation = translation_;
}

void CTranslationRepresentation::FromRotationTranslation(const Matrix3x3&, const Point3d& translation) {
  translation_ = translation;
}

void CPlanePreservationTest::GetParameters(QVL_ID, RotationOutputs outputs) const {
  Deliver({keepsPlane_ ? 1.0 : 0.0}, outputs);
}

void CPlanePreservationTest::FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) {
  // Only the verdict is kept, not the pose, so GetParameters reports on the last pose given.
  keepsPlane_ = TestPoseKeepsPlane({rotation, translation});
}

// ---- Quaternions

Matrix3x3 QuaternionToMatrix(const Quaternion& q) {
  const auto [w, x, y, z] = q;
  // The formula assumes a unit quaternion and does not divide by the norm. For w = x = sqrt(1/2),
  // a quarter turn about X, the element in row 1, column 2 is 2 * (0 - 1/2) = -1, as in
  // RotationAboutX.
  return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),  //
          2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),  //
          2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// Each branch is the quaternion times four times one of its components, chosen to be well away from zero.
Quaternion QuaternionFromMatrix(const Matrix3x3& rotation) {
  const auto [r00, r01, r02, r10, r11, r12, r20, r21, r22] = rotation;
  // For a rotation this sum is 4 w^2, and the differences beside it are 4 w x, 4 w y and 4 w z.
  // Normalising removes the common factor 4 w.
  if (const double trace = r00 + r11 + r22 + 1; trace > kHalfTurnTraceLimit)
    return Normalized({trace, r21 - r12, r02 - r20, r10 - r01});
  // Near a half turn w is almost zero, so the largest diagonal element picks the largest of x, y
  // and z instead. A half turn about X has the diagonal 1, -1, -1, which gives {0, 4, 0, 0} and,
  // normalised, {0, 1, 0, 0}.
  if (r00 > r11 && r00 > r22)
    return Normalized({r21 - r12, r00 + 1 - r11 - r22, r10 + r01, r20 + r02});
  if (r11 > r22)
    return Normalized({r02 - r20, r10 + r01, r11 + 1 - r00 - r22, r21 + r12});
  return Normalized({r10 - r01, r20 + r02, r21 + r12, r22 + 1 - r00 - r11});
}

AxisAngle QuaternionToAxisAngle(const Quaternion& q) {
  const Point3d vector{q.x, q.y, q.z};
  if (SquaredLength(vector) < kSquaredNormTolerance)
    return {};
  // Rounding can leave w at or just beyond 1 in size, where acos would return NaN, so the angle is
  // then 0. A negative w gives more than half a turn: -0.5 becomes 240 degrees.
  return {vector / Length(vector), std::abs(q.w) < 1 ? RadiansToDegrees(2 * std::acos(q.w)) : 0};
}

void CQuaternionRepresentation::SetFromParameters(QVL_ID, RotationValues values) {
  SetQuaternionNormalized({values[0], values[1], values[2], values[3]});
}

void CQuaternionRepresentation::GetParameters(QVL_ID, RotationOutputs outputs) const {
  Deliver({quaternion_.w, quaternion_.x, quaternion_.y, quaternion_.z}, outputs);
}

void CQuaternionRepresentation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  rotation = QuaternionToMatrix(quaternion_);
  translation = {};
}

void CQuaternionRepresentation::FromRotationTranslation(const Matrix3x3& rotation, const Point3d&) {
  quaternion_ = QuaternionFromMatrix(rotation);
}

void CQuaternionRepresentation::SetQuaternionNormalized(const Quaternion& q) {
  quaternion_ = q;
  const double squaredNorm = SquaredNorm(q);
  // An exact zero is stored as it is and does not count as adjusted, and neither does a norm
  // already close enough to 1. {2, 0, 0, 0} is stored as {1, 0, 0, 0} and marked. The mark is
  // never cleared, so it covers the object's whole life.
  if (squaredNorm > 0 && std::abs(squaredNorm - 1) > kSquaredNormTolerance) {
    quaternion_ = squaredNorm < kSquaredNormTolerance ? Quaternion{0, 0, 0, 0} : Normalized(q);
    MarkAdjusted();
  }
}

void CAxisAngleRepresentation::SetFromParameters(QVL_ID, RotationValues values) {
  SetAxisAngle({values[0], values[1], values[2]}, values[3]);
}

void CAxisAngleRepresentation::GetParameters(QVL_ID, RotationOutputs outputs) const {
  // Worked out afresh from the quaternion, so the values can differ from those that were set: -90
  // degrees about (1, 0, 0) comes back as 90 degrees about (-1, 0, 0).
  const auto [axis, degrees] = QuaternionToAxisAngle(GetQuaternion());
  Deliver({axis.x, axis.y, axis.z, degrees}, outputs);
}

void CAxisAngleRepresentation::SetAxisAngle(Point3d axis, double degrees) {
  const double halfAngle = DegreesToRadians(degrees) / 2;
  double factor = std::sin(halfAngle);
  const double squaredLength = SquaredLength(axis);
  // Dividing the sine by the axis's length spares scaling the axis itself, so a long axis does not
  // mark the quaternion as adjusted. An axis too short to have a direction is not scaled. With a
  // zero axis and 90 degrees only the cosine remains, which is then normalised to the identity.
  if (squaredLength >= kSquaredNormTolerance && std::abs(squaredLength - 1) > kSquaredNormTolerance)
    factor /= std::sqrt(squaredLength);
  SetQuaternionNormalized({std::cos(halfAngle), factor * axis.x, factor * axis.y, factor * axis.z});
}

// ---- Angles about the coordinate axes

void CSingleAxisRotation::SetFromParameters(QVL_ID, RotationValues values) {
  radians_ = DegreesToRadians(values[0]);
}

void CSingleAxisRotation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  rotation = RotationAbout(axis_, radians_);
  translation = {};
}

void CEulerAnglesRepresentation::SetFromParameters(QVL_ID, RotationValues values) {
  // Values arrive in factor order but are stored by axis. In the order Z, Y, X the values 10, 20,
  // 30 become 30 about X, 20 about Y and 10 about Z.
  for (size_t position = 0; position < order_.size(); ++position)
    Radians(order_[position]) = DegreesToRadians(values[position]);
}

void CEulerAnglesRepresentation::GetParameters(QVL_ID, RotationOutputs outputs) const {
  Deliver({WrappedDegrees(order_[0]), WrappedDegrees(order_[1]), WrappedDegrees(order_[2])}, outputs);
}

void CEulerAnglesRepresentation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  const auto factor = [this](Axis axis) { return RotationAbout(axis, Radians(axis)); };
  // The right factor acts on a point first. The order of multiplication must stay in step with
  // EulerAnglesFromMatrix, which undoes it.
  rotation = MultiplyMatrix3x3(MultiplyMatrix3x3(factor(order_[0]), factor(order_[1])), factor(order_[2]));
  translation = {};
}

void CEulerAnglesRepresentation::FromRotationTranslation(const Matrix3x3& rotation, const Point3d&) {
  EulerAnglesFromMatrix(rotation);
}

void CEulerAnglesRepresentation::SetAnglesDegrees(double aboutX, double aboutY, double aboutZ) {
  radians_ = {DegreesToRadians(aboutX), DegreesToRadians(aboutY), DegreesToRadians(aboutZ)};
}

Point3d CEulerAnglesRepresentation::WrapEulerAnglesDegrees() const {
  return {WrappedDegrees(Axis::X), WrappedDegrees(Axis::Y), WrappedDegrees(Axis::Z)};
}

double CEulerAnglesRepresentation::WrappedDegrees(Axis axis) const {
  return NormalizeAngle360(RadiansToDegrees(Radians(axis)));
}

// The formulas for Rx Ry Rz serve every order once the axes are renamed. Renaming them by an odd permutation
// mirrors the frame, which changes the sign of every sine.
void CEulerAnglesRepresentation::EulerAnglesFromMatrix(const Matrix3x3& rotation) {
  const auto element = [&rotation](Axis row, Axis column) {
    return rotation[3 * static_cast<size_t>(row) + static_cast<size_t>(column)];
  };
  const auto [left, middle, right] = order_;
  // True for XYZ, YZX and ZXY, the even permutations.
  const bool cyclic = (static_cast<int>(left) + 1) % 3 == static_cast<int>(middle);
  const double sign = cyclic ? 1 : -1;

  const double sine = sign * element(left, right);
  // The limit is reached about 0.026 degrees from 90. It also sends a sine that rounding has
  // pushed beyond 1 to the other branch, away from asin.
  if (1 - std::abs(sine) >= kGimbalLockTolerance) {
    Radians(left) = std::atan2(-sign * element(middle, right), element(right, right));
    Radians(middle) = std::asin(sine);
    Radians(right) = std::atan2(-sign * element(left, middle), element(left, left));
  } else {
    // Here the outer two axes coincide, so only the sum or difference of their angles is
    // determined, and the left one takes it all. In the order X, Y, Z the angles 30, 90, 20 come
    // out as 50, 90, 0.
    Radians(left) = std::atan2(sign * element(right, middle), element(middle, middle));
    Radians(middle) = (sine > 0 ? 1 : -1) * std::numbers::pi / 2;
    Radians(right) = 0;
  }
}

}  // namespace qvl::cal
