#include "geomfit/circle_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "numeric/matrix_decomposition.h"
#include "numeric/scalar.h"

namespace qvl::cal::geomfit {
namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr double kSmallestDeterminant = 1e-10;

// On 1 - correlation^2. Points on a sloping line leave this much by rounding alone.
constexpr double kCollinearityLimit = 1e-13;

// (a, b, c) of x^2 + y^2 + a x + b y + c = 0, about the sample's centroid.
using Coefficients = std::array<double, 3>;

Coefficients Terms(Point2d offset) { return {offset.x, offset.y, 1}; }

double Residual(const Coefficients& circle, Point2d offset) {
  return SquaredLength(offset) + DotProduct(circle, Terms(offset));
}

// About the centroid, the normal equations fall apart into a 2 x 2 system and a mean.
std::optional<Coefficients> SolveUnconstrained(const PointSample& sample) {
  const double determinant = sample.xx * sample.yy - sample.xy * sample.xy;
  if (determinant * sample.totalWeight < kSmallestDeterminant ||
      determinant <= kCollinearityLimit * sample.xx * sample.yy)
    return std::nullopt;
  Point2d moment;
  for (const auto& [offset, weight] : sample.points)
    moment -= weight * SquaredLength(offset) * offset;
  return Coefficients{(moment.x * sample.yy - moment.y * sample.xy) / determinant,
                      (moment.y * sample.xx - moment.x * sample.xy) / determinant,
                      -(sample.xx + sample.yy) / sample.totalWeight};
}

// The least-squares solution under two linear constraints Q x = z, by Lagrange multipliers:
// x += N^-1 Q^T (Q N^-1 Q^T)^-1 (z - Q x), with N the normal matrix.
void PassThrough(const PointSample& sample, Points throughPoints, Coefficients& circle) {
  CDenseMatrix inverseNormal(
      Matrix3x3{sample.xx, sample.xy, 0, sample.xy, sample.yy, 0, 0, 0, sample.count()}, 3, 3);
  InvertMatrix(inverseNormal, inverseNormal, SvdFallback::Allowed);

  CDenseMatrix constraints(2, 3);
  std::array<double, 2> violations{};
  for (int k = 0; k < 2; ++k) {
    const Point2d offset = throughPoints[k] - sample.centroid;
    SetMatrixRow(constraints, Terms(offset), k);
    violations[k] = -Residual(circle, offset);
  }

  CDenseMatrix responses, coupling;
  TransposeMatrix(constraints, responses);
  MultiplyMatrices(inverseNormal, responses, responses);
  MultiplySymmetricProduct(constraints, responses, coupling);
  std::array<double, 2> multipliers{};  // They stay zero when the coupling is singular.
  CMatrixDecomposition().DecomposeAndSolve(coupling, violations, multipliers, SvdFallback::Forbidden);

  Coefficients correction{};
  MultiplyMatrixVector(responses, multipliers, correction);
  AddVectors(circle, correction, circle);
}

// Slides the centre along the chord's bisector, on the side where it is, until the circle meets both points.
bool CentreOnChord(CircleFitResult& circle, Point2d p, Point2d q) {
  const double squaredHeight = Square(circle.radius) - SquaredLength(q - p) / 4;
  if (squaredHeight < 0)
    return false;
  const Point2d middle = (p + q) / 2;
  const Point2d side = circle.centre - middle;
  Point2d direction = p == q ? side : Point2d{p.y - q.y, q.x - p.x};
  if (Dot(direction, side) < 0)
    direction = -direction;
  circle.centre = middle + std::sqrt(squaredHeight) / Length(direction) * direction;
  return true;
}

// A radius out of bounds is mended by scaling the circle about the centroid, which keeps it near the points.
bool BoundRadius(CircleFitResult& circle, Point2d centroid, double scale,
                 const CircleConstraints& constraints) {
  const double radius =
      std::max(std::min(circle.radius, constraints.maximumRadius), constraints.minimumRadius);
  if (radius == circle.radius)
    return true;
  circle.centre = centroid / scale + radius / circle.radius * (circle.centre - centroid / scale);
  circle.radius = radius;
  const Points through = constraints.throughPoints;
  return through.empty() || CentreOnChord(circle, through[0] / scale, through[1] / scale);
}

// Of the two arcs between the ends of the range, takes the one that holds its middle point.
void FindArc(CircleFitResult& circle, const PointSample& sample, double scale) {
  const auto angleOf = [&](Point2d point) {
    const Point2d direction = point / scale - circle.centre;
    const double angle = std::atan2(direction.y, direction.x);
    return angle < 0 ? angle + kFullTurn : angle;
  };
  const auto [low, high] = std::minmax({angleOf(sample.first), angleOf(sample.last)});
  const double middle = angleOf(sample.middle);
  const bool direct = low <= middle && middle <= high;
  circle.startAngle = direct ? low : high;
  circle.endAngle = direct ? high : low + kFullTurn;
}

double Fit(CircleFitResult& circle, const std::optional<PointSample>& sample, double scale,
           const CircleConstraints& constraints) {
  circle.ResetFitResult();
  if (!sample || constraints.throughPoints.size() == 1)
    return kFailedFit;
  if (sample->totalWeight == 0)
    return kZeroTotalWeight;
  std::optional<Coefficients> coefficients = SolveUnconstrained(*sample);
  if (!coefficients)
    return kFailedFit;
  if (!constraints.throughPoints.empty())
    PassThrough(*sample, constraints.throughPoints, *coefficients);

  const auto [a, b, c] = *coefficients;
  const Point2d centreOffset{-a / 2, -b / 2};
  const double squaredRadius = SquaredLength(centreOffset) - c;
  if (!(squaredRadius > 0))
    return kFailedFit;
  circle.radius = std::sqrt(squaredRadius) / scale;
  circle.centre = (sample->centroid + centreOffset) / scale;
  if (!BoundRadius(circle, sample->centroid, scale, constraints) || !IsFinite(circle.centre) ||
      !std::isfinite(circle.radius))
    return kFailedFit;
  FindArc(circle, *sample, scale);

  double squaredResiduals = 0;
  for (const auto& [offset, weight] : sample->points)
    squaredResiduals += weight * Square(Residual(*coefficients, offset));
  circle.valid = true;
  return circle.error = std::sqrt(std::abs(squaredResiduals) / sample->count()) / scale;
}

}  // namespace

double CircleFitResult::FitCircle(Points points, double scale, PointRange range,
                                  const CircleConstraints& constraints) {
  return Fit(*this, SamplePoints(points, std::nullopt, scale, range), scale, constraints);
}

double CircleFitResult::FitCircleWeighted(Points points, Weights weights, double scale, PointRange range) {
  return Fit(*this, SamplePoints(points, weights, scale, range), scale, {});
}

}  // namespace qvl::cal::geomfit
