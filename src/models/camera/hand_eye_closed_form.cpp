#include "models/camera/hand_eye_closed_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "numeric/angle.h"
#include "numeric/inverse.h"
#include "numeric/symmetric_eigen.h"

namespace qvl::cal {
namespace {

using System = CoordinateSystemValue;

// A motion counts when an element of its 4 x 4 matrix moves this far from the identity's.
constexpr double kSignificantChange = 0.01;
// Near half a turn, a rotation's axis is lost in the noise.
constexpr double kHalfTurnTrace = -0.9999999;

// The tool and the camera turn by the same angle, unless one of the two poses is wrong.
constexpr double kAngleTolerance = 0.1;  // of the larger angle

constexpr double kSmallestAxisDifference = 2;  // degrees
constexpr double kLargestEigenvalueRatio = 1e9;

struct Motion {
  RigidPose pose;
  std::optional<Point3d> turn;  // the axis times the angle in radians; none without a turn
};

struct MotionPair {
  Motion robot;
  Motion camera;
};

double Trace(const Matrix3x3& r) { return r[0] + r[4] + r[8]; }

bool IsSignificant(const RigidPose& motion) {
  const auto moves = [](double value, double identity) {
    return std::abs(value - identity) > kSignificantChange;
  };
  for (size_t i = 0; i < motion.rotation.size(); ++i)
    if (moves(motion.rotation[i], kIdentityRotation[i]))
      return true;
  return moves(motion.translation.x, 0) || moves(motion.translation.y, 0) || moves(motion.translation.z, 0);
}

// Nothing when there is no turn, and so no axis.
std::optional<Point3d> RotationVectorOfMotion(const Matrix3x3& r) {
  const double angle = std::acos(std::clamp((Trace(r) - 1) / 2, -1.0, 1.0));
  if (!(angle > 0))
    return std::nullopt;
  return angle / (2 * std::sin(angle)) * Point3d{r[7] - r[5], r[2] - r[6], r[3] - r[1]};
}

std::optional<Motion> MotionBetween(const RigidPose& from, const RigidPose& to) {
  const RigidPose pose = ComposePoses(InvertedPoseCopy(from), to);
  if (!IsSignificant(pose))
    return std::nullopt;
  return Motion{pose, RotationVectorOfMotion(pose.rotation)};
}

bool HasAxes(const MotionPair& pair) { return pair.robot.turn && pair.camera.turn; }

bool AnglesAgree(const Motion& robot, const Motion& camera) {
  const double a = Length(*robot.turn), b = Length(*camera.turn);
  const double tolerance = kAngleTolerance * std::max(a, b);
  return a == b || (a - tolerance <= b && b <= a + tolerance);
}

std::vector<MotionPair> BuildRelativeMotions(std::span<const CalibrationPointRecord> records) {
  std::vector<MotionPair> pairs;
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = i + 1; j < records.size(); ++j) {
      const CoordinateSystemBlock& from = records[i].coordinateSystems;
      const CoordinateSystemBlock& to = records[j].coordinateSystems;
      const std::optional<Motion> robot = MotionBetween(ToolInBase(from), ToolInBase(to));
      const std::optional<Motion> camera = MotionBetween(from.Pose(System::Camera), to.Pose(System::Camera));
      if (robot && camera)
        pairs.push_back({*robot, *camera});
    }
  }
  return pairs;
}

void DropHalfTurnMotions(std::vector<MotionPair>& pairs) {
  std::erase_if(pairs, [](const MotionPair& pair) {
    return std::min(Trace(pair.robot.pose.rotation), Trace(pair.camera.pose.rotation)) < kHalfTurnTrace;
  });
}

bool AxesDifferByAngle(Point3d a, Point3d b, double degrees) {
  // The sign of the axes does not count.
  const double cosine = std::min(std::abs(Dot(a, b)) / (Length(a) * Length(b)), 1.0);
  return RadiansToDegrees(std::acos(cosine)) >= degrees;
}

// Keeps the pairs that turn by one angle and about another axis than the next pair, and the last one if it
// turns at all: a motion without a turn says nothing about the rotation.
std::vector<MotionPair> FilterMotionPairs(std::span<const MotionPair> pairs) {
  std::vector<MotionPair> kept;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (!HasAxes(pairs[i]))
      continue;
    if (i + 1 == pairs.size() ||
        (HasAxes(pairs[i + 1]) && AnglesAgree(pairs[i].robot, pairs[i].camera) &&
         AxesDifferByAngle(*pairs[i].robot.turn, *pairs[i + 1].robot.turn, kSmallestAxisDifference) &&
         AxesDifferByAngle(*pairs[i].camera.turn, *pairs[i + 1].camera.turn, kSmallestAxisDifference)))
      kept.push_back(pairs[i]);
  }
  return kept;
}

void AddOuterProduct(Point3d a, Point3d b, Matrix3x3& sum) {
  const Matrix3x3 product = {a.x * b.x, a.x * b.y, a.x * b.z, a.y * b.x, a.y * b.y,
                             a.y * b.z, a.z * b.x, a.z * b.y, a.z * b.z};
  AddVectors(sum, product, sum);
}

// Of a symmetric matrix, which must be positive definite and not too near singular: V diag(lambda^p) V^-1,
// with the eigenvectors in the columns of V.
std::optional<Matrix3x3> EigenMatrixPower(const Matrix3x3& symmetric, double power) {
  CDenseMatrix vectors(symmetric, 3, 3);
  std::array<double, 3> values{};
  if (SymmetricEigen(vectors, values) != NumericStatus::Done)
    return std::nullopt;
  const double largest = *std::max_element(values.begin(), values.end());
  for (const double value : values)
    if (!(value > 0 && value * kLargestEigenvalueRatio >= largest))
      return std::nullopt;
  CDenseMatrix inverse;
  if (InvertMatrix(vectors, inverse) != NumericStatus::Done)
    return std::nullopt;

  Matrix3x3 result{};
  for (int64_t row = 0; row < 3; ++row) {
    for (int64_t column = 0; column < 3; ++column) {
      double sum = 0;
      for (int64_t i = 0; i < 3; ++i)
        sum += vectors[row][i] * (std::pow(values[i], power) * inverse[i][column]);
      result[3 * row + column] = sum;
    }
  }
  return result;
}

// Two axes and their cross product, as columns.
Matrix3x3 Triad(Point3d a, Point3d b) {
  const Point3d c = Cross(a, b);
  return {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
}

std::optional<Matrix3x3> RotationFromTwoMotions(const MotionPair& first, const MotionPair& second) {
  CDenseMatrix inverse(Triad(*first.camera.turn, *second.camera.turn), 3, 3);
  if (InvertMatrix(inverse, inverse) != NumericStatus::Done)
    return std::nullopt;
  Matrix3x3 fromCameraTriad{};
  std::copy_n(inverse.Elements().begin(), fromCameraTriad.size(), fromCameraTriad.begin());
  return MultiplyMatrix3x3(Triad(*first.robot.turn, *second.robot.turn), fromCameraTriad);
}

// R = (M^T M)^(-1/2) M^T for M, the sum of the outer products of the camera's turns with the robot's.
std::optional<Matrix3x3> RotationFromMotions(std::span<const MotionPair> pairs) {
  if (pairs.size() < 2)
    return std::nullopt;
  if (pairs.size() == 2)
    return RotationFromTwoMotions(pairs[0], pairs[1]);
  Matrix3x3 transposed{};
  for (const MotionPair& pair : pairs)
    AddOuterProduct(*pair.robot.turn, *pair.camera.turn, transposed);
  const auto normaliser =
      EigenMatrixPower(MultiplyMatrix3x3(transposed, TransposeMatrix3x3(transposed)), -0.5);
  return normaliser ? std::optional(MultiplyMatrix3x3(*normaliser, transposed)) : std::nullopt;
}

// The least-squares solution of (I - R_A) t = t_A - R t_B.
std::optional<Point3d> TranslationFromMotions(std::span<const MotionPair> pairs, const Matrix3x3& rotation) {
  Matrix3x3 normal{};
  Point3d target;
  for (const MotionPair& pair : pairs) {
    Matrix3x3 block{};
    SubtractVectors(kIdentityRotation, pair.robot.pose.rotation, block);
    const Matrix3x3 transposed = TransposeMatrix3x3(block);
    AddVectors(normal, MultiplyMatrix3x3(transposed, block), normal);
    target += ApplyMatrix3x3(
        transposed, pair.robot.pose.translation - ApplyMatrix3x3(rotation, pair.camera.pose.translation));
  }
  // A normal matrix without an inverse leaves the translation undetermined, as a rotation would be.
  CDenseMatrix inverse;
  if (InvertMatrix(CDenseMatrix(normal, 3, 3), inverse) != NumericStatus::Done)
    return std::nullopt;
  Matrix3x3 inverted{};
  std::copy_n(inverse.Elements().begin(), inverted.size(), inverted.begin());
  return ApplyMatrix3x3(inverted, target);
}

// X of A X = X B.
std::optional<RigidPose> SolveMotionEquation(std::span<const MotionPair> pairs) {
  const std::optional<Matrix3x3> rotation = RotationFromMotions(pairs);
  if (!rotation || !(Determinant3x3(*rotation) > 0))
    return std::nullopt;
  const std::optional<Point3d> translation = TranslationFromMotions(pairs, *rotation);
  if (!translation || !IsFinite(*translation))
    return std::nullopt;
  RigidPose pose{*rotation, *translation};
  OrthonormalizeIfNeeded(pose);
  return pose;
}

}  // namespace

RigidPose ToolInBase(const CoordinateSystemBlock& systems) {
  return ComposePoses(systems.Pose(System::Tool), systems.InversePose(System::RobotBase));
}

void ApplyRobotBasePlacement(CoordinateSystemBlock& systems, const RigidPose& basePose) {
  systems.SetPose(System::Tool, ComposePoses(ToolInBase(systems), basePose));
  systems.SetPose(System::RobotBase, basePose);
}

std::optional<RigidPose> SolveHandEyeClosedForm(std::span<const CalibrationPointRecord> records) {
  std::vector<MotionPair> pairs = BuildRelativeMotions(records);
  DropHalfTurnMotions(pairs);
  const std::optional<RigidPose> gridToBase = SolveMotionEquation(FilterMotionPairs(pairs));
  return gridToBase ? std::optional(InvertedPoseCopy(*gridToBase)) : std::nullopt;
}

}  // namespace qvl::cal
