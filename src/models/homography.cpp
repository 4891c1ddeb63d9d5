#include "models/homography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/point_set.h"
#include "numeric/row_pointer_matrix.h"

namespace qvl::cal {
namespace {

// Points moved to the middle of their bounding box and scaled to fit a unit circle, so that a tolerance on
// them does not depend on the units.
struct NormalisedPoints {
  explicit NormalisedPoints(std::span<const Point2d> originals)
      : centre(BoundingBoxOf(originals).Centre()), radius(Length(BoundingBoxOf(originals).Size()) / 2) {
    for (const Point2d point : originals)
      points.push_back((point - centre) / radius);
  }

  Point2d centre;
  double radius;
  std::vector<Point2d> points;
};

template <typename Measure>
Point2d Farthest(std::span<const Point2d> points, Measure measure) {
  return *std::max_element(points.begin(), points.end(),
                           [&](Point2d a, Point2d b) { return measure(a) < measure(b); });
}

// There are no such four when one line holds all points but one. That line is then a side of any triangle of
// the points, and the exception is the opposite corner.
bool HasFourInGeneralPosition(std::span<const Point2d> points) {
  constexpr double kTolerance = 1e-6;
  if (points.size() < 4 || !AreAllFinite(points))
    return false;
  const Point2d a = points.front();
  const Point2d b = Farthest(points, [a](Point2d p) { return SquaredLength(p - a); });
  const Point2d c = Farthest(points, [a, b](Point2d p) { return std::abs(Orientation(a, b, p)); });
  const auto hasPointBeside = [points](Point2d from, Point2d to, Point2d corner) {
    return std::any_of(points.begin(), points.end(), [&](Point2d p) {
      return std::abs(Orientation(from, to, p)) > kTolerance && Length(p - corner) > kTolerance;
    });
  };
  return hasPointBeside(a, b, c) && hasPointBeside(b, c, a) && hasPointBeside(c, a, b);
}

std::optional<Matrix3x3> SolveLinearEquations(std::span<const Point2d> source,
                                              std::span<const Point2d> target) {
  constexpr int64_t kUnknownCount = 8;
  RowPointerMatrix system(2 * std::ssize(source), kUnknownCount);
  std::vector<double> values;
  for (int64_t i = 0; i < std::ssize(source); ++i) {
    const Point2d p = source[i], q = target[i];
    SetMatrixRow(system, std::array{p.x, p.y, 1.0, 0.0, 0.0, 0.0, -p.x * q.x, -p.y * q.x}, 2 * i);
    SetMatrixRow(system, std::array{0.0, 0.0, 0.0, p.x, p.y, 1.0, -p.x * q.y, -p.y * q.y}, 2 * i + 1);
    values.insert(values.end(), {q.x, q.y});
  }
  Matrix3x3 matrix{};
  matrix.back() = 1;
  if (SolveBySvd(system, values, std::span(matrix).first(kUnknownCount)) == NumericStatus::Refused)
    return std::nullopt;
  return matrix;
}

}  // namespace

std::optional<Matrix3x3> FitHomography(std::span<const Point2d> source, std::span<const Point2d> target) {
  const NormalisedPoints from(source);
  if (!HasFourInGeneralPosition(from.points) || !HasFourInGeneralPosition(NormalisedPoints(target).points))
    return std::nullopt;

  // The equations are set up on the source points as moved and scaled, and the target points as they are.
  // The scale changes the columns of the linear equations, not their least-squares solution; it keeps them
  // near 1, where the solver's absolute cut-off of small singular values removes nothing of the solution in
  // any unit. Undoing it divides the coefficients of x and y.
  std::optional<Matrix3x3> x = SolveLinearEquations(from.points, target);
  if (!x)
    return std::nullopt;
  for (const int i : {0, 1, 3, 4, 6, 7})
    (*x)[i] /= from.radius;

  // The same map of the points as they were, scaled back to a last element of 1.
  const Matrix3x3& h = *x;
  const Point2d c = from.centre;
  const double k = 1 / (1 - (c.x * h[6] + c.y * h[7]));
  const Matrix3x3 matrix = {k * h[0], k * h[1], k * (h[2] - (c.x * h[0] + c.y * h[1])),
                            k * h[3], k * h[4], k * (h[5] - (c.y * h[4] + c.x * h[3])),
                            k * h[6], k * h[7], 1};
  return matrix;
}

Matrix3x3 Adjugate(const Matrix3x3& m) {
  const Point3d a = Cross(MatrixColumn(m, 1), MatrixColumn(m, 2));
  const Point3d b = Cross(MatrixColumn(m, 2), MatrixColumn(m, 0));
  const Point3d c = Cross(MatrixColumn(m, 0), MatrixColumn(m, 1));
  return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
}

Homography NormaliseHomographySign(const Matrix3x3& matrix, std::span<const Point2d> points) {
  constexpr double kHorizonFraction = 0.001;
  int64_t balance = 0;
  double smallest = std::numeric_limits<double>::max();
  for (const Point2d point : points) {
    const double w = Dot(MatrixRow(matrix, 2), {point.x, point.y, 1});
    balance += (w > 0) - (w < 0);
    if (w != 0)
      smallest = std::min(smallest, std::abs(w));
  }
  Homography homography{matrix, kHorizonFraction * smallest};
  if (balance < 0)
    ScaleVector(matrix, -1, homography.matrix);
  return homography;
}

}  // namespace qvl::cal
