#include "models/camera/linear_estimates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/row_pointer_matrix.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

// The first two rows of [R t]: those that give a world point's camera x and y.
struct PoseRows {
  Point3d first;
  Point3d second;
  Point2d shift;

  Point2d Apply(Point3d world) const { return Point2d{Dot(first, world), Dot(second, world)} + shift; }
  PoseRows Scaled(double factor) const { return {factor * first, factor * second, factor * shift}; }
};

// The unknowns of the alignment equation Cx yd - Cy xd = 0.
enum Unknown : size_t { kR11, kR12, kR13, kR21, kR22, kR23, kTx, kTy, kUnknownCount };
using Unknowns = std::array<double, kUnknownCount>;

Unknowns AlignmentEquation(const FitPoint& point) {
  const Point3d first = point.sensor.y * point.world, second = -point.sensor.x * point.world;
  return {first.x, first.y, first.z, second.x, second.y, second.z, point.sensor.y, -point.sensor.x};
}

// The equations fix the unknowns only up to a factor, so one of them is set to 1. Those not listed stay 0.
std::optional<PoseRows> SolveAlignment(FitPoints points, std::span<const size_t> unknowns, size_t unit,
                                       double* condition) {
  std::vector<size_t> sought(unknowns.begin(), unknowns.end());
  std::erase(sought, unit);
  RowPointerMatrix system(std::ssize(points), std::ssize(sought));
  std::vector<double> target(points.size()), solution(sought.size());
  for (int64_t i = 0; i < std::ssize(points); ++i) {
    const Unknowns equation = AlignmentEquation(points[i]);
    for (size_t column = 0; column < sought.size(); ++column)
      system[i][column] = equation[sought[column]];
    target[i] = -equation[unit];
  }
  if (SolveBySvd(system, target, solution, condition) != NumericStatus::Done)
    return std::nullopt;

  Unknowns u{};
  u[unit] = 1;
  for (size_t column = 0; column < sought.size(); ++column)
    u[sought[column]] = solution[column];
  return PoseRows{{u[kR11], u[kR12], u[kR13]}, {u[kR21], u[kR22], u[kR23]}, {u[kTx], u[kTy]}};
}

// How far a candidate is from satisfying a point's equation.
double AlignmentResidual(const FitPoint& point, const PoseRows& rows) {
  const Unknowns equation = AlignmentEquation(point);
  const Unknowns u = {rows.first.x,  rows.first.y,  rows.first.z, rows.second.x,
                      rows.second.y, rows.second.z, rows.shift.x, rows.shift.y};
  double sum = 0;
  for (size_t i = 0; i < kUnknownCount; ++i)
    sum += equation[i] * u[i];
  return sum;
}

// The candidate that satisfies the equations best, or else the fallback, signed so that points appear on
// their own side of the principal point. The point farthest from both axes decides that.
std::optional<PoseRows> ChooseCandidate(FitPoints points, std::span<const PoseRows> candidates,
                                        std::optional<PoseRows> best = std::nullopt) {
  double smallestError = std::numeric_limits<double>::max();
  for (const PoseRows& candidate : candidates) {
    double error = 0;
    for (const FitPoint& point : points)
      error += Square(AlignmentResidual(point, candidate));
    if (error < smallestError) {
      smallestError = error;
      best = candidate;
    }
  }
  if (!best)
    return std::nullopt;

  const auto clearance = [](const FitPoint& p) {
    return std::min(std::abs(p.sensor.x), std::abs(p.sensor.y));
  };
  const FitPoint& signPoint =
      *std::max_element(points.begin(), points.end(),
                        [&](const FitPoint& a, const FitPoint& b) { return clearance(a) < clearance(b); });
  const Point2d seen = best->Apply(signPoint.world);
  const bool agrees = (seen.x > 0) == (signPoint.sensor.x > 0) && (seen.y > 0) == (signPoint.sensor.y > 0);
  return agrees ? *best : best->Scaled(-1);
}

// Of the upper left 2 x 2 block (a b; c d) of a rotation's first two rows, known up to a factor: the square s
// of the factor that gives the block 1 as its larger singular value, the smaller root of D^2 s^2 - S s + 1 =
// 0.
constexpr double kNegligible = 1e-12;

double SquaredRotationScale(const PoseRows& rows) {
  const double a = rows.first.x, b = rows.first.y, c = rows.second.x, d = rows.second.y;
  const auto isZero = [](double value) { return std::abs(value) < kNegligible; };
  if (isZero(a) && isZero(b))
    return 1 / (c * c + d * d);
  if (isZero(c) && isZero(d))
    return 1 / (a * a + b * b);
  if (isZero(a) && isZero(c))
    return 1 / (b * b + d * d);
  if (isZero(b) && isZero(d))
    return 1 / (a * a + c * c);
  const double sum = a * a + b * b + c * c + d * d;
  const double determinant = a * d - c * b;
  const double discriminant = sum * sum - 4 * Square(determinant);
  return discriminant - std::abs(discriminant) * kNegligible > 0
             ? (sum - std::sqrt(discriminant)) / (2 * Square(determinant))
             : sum / (2 * Square(determinant));
}

bool HasRotationBlock(const PoseRows& rows) {
  return std::max({std::abs(rows.first.x), std::abs(rows.first.y), std::abs(rows.second.x),
                   std::abs(rows.second.y)}) >= kNegligible;
}

RigidPose CompleteRotation(const PoseRows& rows) {
  const Point3d a = rows.first, b = rows.second, c = Cross(a, b);
  RigidPose pose{{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}, {rows.shift.x, rows.shift.y, 0}};
  OrthonormalizeIfNeeded(pose);
  return pose;
}

}  // namespace

std::optional<RigidPose> EstimatePoseCoplanar(FitPoints points) {
  constexpr size_t kPlanarUnknowns[] = {kR11, kR12, kR21, kR22, kTx, kTy};
  std::vector<PoseRows> candidates, usable;
  for (const size_t unit : {kR11, kR12, kR21, kR22}) {
    const std::optional<PoseRows> rows = SolveAlignment(points, kPlanarUnknowns, unit, nullptr);
    if (!rows)
      return std::nullopt;
    candidates.push_back(rows->Scaled(std::sqrt(SquaredRotationScale(*rows))));
    if (HasRotationBlock(candidates.back()))
      usable.push_back(candidates.back());
  }
  // When no candidate has a smaller error than the largest double, the first is taken.
  std::optional<PoseRows> rows = ChooseCandidate(points, usable, candidates.front());
  if (!rows)
    return std::nullopt;

  // The third column makes the rows unit vectors, and orthogonal.
  const double secondSign = Dot(rows->first, rows->second) > 0 ? -1 : 1;
  const auto unitComplement = [](Point3d row) {
    return Square(row.x) + Square(row.y) >= 1 ? 0 : std::sqrt(1 - Square(row.x) - Square(row.y));
  };
  rows->first.z = unitComplement(rows->first);
  rows->second.z = secondSign * unitComplement(rows->second);
  return CompleteRotation(*rows);
}

std::optional<RigidPose> EstimatePoseNonCoplanar(FitPoints points) {
  constexpr size_t kAllUnknowns[] = {kR11, kR12, kR13, kR21, kR22, kR23, kTx, kTy};
  constexpr double kLargestCondition = 1e6;
  constexpr double kVanishingSquare = 1e-12;
  std::vector<PoseRows> candidates;
  for (const size_t unit : {kR11, kR12, kR13}) {
    double condition = 0;
    const std::optional<PoseRows> rows = SolveAlignment(points, kAllUnknowns, unit, &condition);
    if (!rows || condition > kLargestCondition)
      continue;
    const double length = Length(rows->first);
    const PoseRows scaled{rows->first / length, rows->second / length, rows->shift / length};
    if (SquaredLength(scaled.second) >= kVanishingSquare)
      candidates.push_back(scaled);
  }
  std::optional<PoseRows> rows = ChooseCandidate(points, candidates);
  if (!rows)
    return std::nullopt;

  const double axisRatio = 1 / Length(rows->second);
  rows->second = axisRatio * rows->second;
  rows->shift.y *= axisRatio;
  return CompleteRotation(*rows);
}

void ReverseTilt(RigidPose& pose) {
  for (const size_t element : {2, 5, 6, 7})  // r13, r23, r31 and r32
    pose.rotation[element] = -pose.rotation[element];
}

std::optional<FocalAndDepth> SolveFocalAndDepth(FitPoints points, const RigidPose& pose, double kappa) {
  // Per coordinate: f C - tz u = u w, with u undistorted and w the depth without tz.
  const CameraEstimate camera{{pose.rotation, {pose.translation.x, pose.translation.y, 0}}, 0, kappa};
  RowPointerMatrix system(2 * std::ssize(points), 2);
  std::vector<double> target(2 * points.size());
  const auto setRow = [&](int64_t row, double lateral, double undistorted, double depth) {
    system[row][0] = lateral;
    system[row][1] = -undistorted;
    target[row] = undistorted * depth;
  };
  for (int64_t i = 0; i < std::ssize(points); ++i) {
    const Point3d seen = ApplyPose(camera.worldToCamera, points[i].world);
    const Point2d undistorted = camera.Undistorted(points[i].sensor);
    setRow(2 * i, seen.x, undistorted.x, seen.z);
    setRow(2 * i + 1, seen.y, undistorted.y, seen.z);
  }
  std::array<double, 2> solution{};
  if (SolveBySvd(system, target, solution) != NumericStatus::Done)
    return std::nullopt;

  // Dividing by the distortion factor makes the costs of different distortions comparable.
  FocalAndDepth result{solution[0], solution[1]};
  for (int64_t row = 0; row < system.rows(); ++row) {
    const double residual = system[row][0] * result.focalLength + system[row][1] * result.depth - target[row];
    result.cost += Square(residual / (1 + kappa * SquaredLength(points[row / 2].sensor)));
  }
  return result;
}

std::optional<double> EstimateMedianDepth(FitPoints points, const CameraEstimate& camera) {
  constexpr double kOnAxis = 1e-4;
  std::vector<double> depths;
  for (const FitPoint& point : points) {
    const Point3d seen = ApplyPose(camera.worldToCamera, point.world);
    const Point2d undistorted = camera.Undistorted(point.sensor);
    const double depthWithoutShift = Dot(MatrixRow(camera.worldToCamera.rotation, 2), point.world);
    if (std::abs(point.sensor.x) > kOnAxis)
      depths.push_back(seen.x * camera.focalLength / undistorted.x - depthWithoutShift);
    if (std::abs(point.sensor.y) > kOnAxis)
      depths.push_back(seen.y * camera.focalLength / undistorted.y - depthWithoutShift);
  }

  if (depths.empty())
    return std::nullopt;
  const auto median = depths.begin() + std::ssize(depths) / 2;
  std::nth_element(depths.begin(), median, depths.end());
  return *median;
}

std::optional<double> CostWithoutPerspective(FitPoints points) {
  // Per coordinate: a X + b Y + c - kappa |p|^2 p = p.
  std::array<double, 7> solution{};
  RowPointerMatrix system(2 * std::ssize(points), std::ssize(solution));
  std::vector<double> target;
  for (int64_t i = 0; i < std::ssize(points); ++i) {
    const auto [sensor, world] = points[i];
    const Point2d perKappa = -SquaredLength(sensor) * sensor;
    SetMatrixRow(system, std::array{world.x, world.y, 1.0, 0.0, 0.0, 0.0, perKappa.x}, 2 * i);
    SetMatrixRow(system, std::array{0.0, 0.0, 0.0, world.x, world.y, 1.0, perKappa.y}, 2 * i + 1);
    target.insert(target.end(), {sensor.x, sensor.y});
  }
  if (SolveBySvd(system, target, solution) != NumericStatus::Done)
    return std::nullopt;

  double squares = 0;
  for (int64_t row = 0; row < system.rows(); ++row)
    squares += Square(DotProduct(system[row], solution) - target[row]);
  return squares / 2;
}

}  // namespace qvl::cal
