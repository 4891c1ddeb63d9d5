#include "geomfit/ellipse_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geomfit/conic_fit.h"
#include "numeric/scalar.h"
#include "numeric/vector.h"

namespace qvl::cal::geomfit {
namespace {

// On the squared ratio of the axes. A parabola, or two parallel lines, comes out by rounding alone as an
// ellipse that is flatter than this.
constexpr double kFlattestEllipse = 1e-10;

// The frame that a conic is fitted in.
struct FitFrame {
  Point2d origin;
  Point2d unit;  // along x and along y, in the units of the points

  Point2d ScaleOffset(Point2d offset) const { return {offset.x / unit.x, offset.y / unit.y}; }
};

FitFrame ChooseFrame(const PointSample& sample, ConicMethod method) {
  const auto spread = [&](double squares) { return squares > 0 ? std::sqrt(squares / sample.count()) : 1; };
  if (method == ConicMethod::Reduced)
    return {sample.centroid, {spread(sample.xx), spread(sample.yy)}};
  const double unit = spread((sample.xx + sample.yy) / 2);
  return {sample.centroid, {unit, unit}};
}

// g(scale q + shift) as a conic in q.
Conic Substitute(const Conic& g, double scale, Point2d shift) {
  const auto [a, b, c, d, e, f] = g;
  const double squared = scale * scale;
  return {a * squared,
          b * squared,
          c * squared,
          scale * (2 * a * shift.x + b * shift.y + d),
          scale * (b * shift.x + 2 * c * shift.y + e),
          DotProduct(g, ConicTerms(shift))};
}

// The direct fit moves its conic through the through-points in the frame of the points as they stand, in
// units of their mean coordinate; the stable one in its own frame.
std::optional<Conic> MoveThroughPoints(const Conic& frameConic, const PointSample& sample,
                                       const FitFrame& frame, ConicMethod method, Points throughPoints) {
  std::vector<Point2d> scaled;
  if (method == ConicMethod::Reduced || throughPoints.empty()) {
    for (const Point2d point : throughPoints)
      scaled.push_back(frame.ScaleOffset(point - frame.origin));
    return ProjectThroughPoints(frameConic, scaled);
  }
  const double meanCoordinate = (sample.centroid.x + sample.centroid.y) / 2;
  const double scale = meanCoordinate / frame.unit.x;
  const Point2d shift = -frame.ScaleOffset(frame.origin);
  for (const Point2d point : throughPoints)
    scaled.push_back(point / meanCoordinate);
  const std::optional<Conic> moved = ProjectThroughPoints(Substitute(frameConic, scale, shift), scaled);
  if (!moved)
    return std::nullopt;
  return Substitute(*moved, 1 / scale, -shift / scale);
}

struct CentredConic {
  Conic conic;       // over offsets from the centroid, in the units of the points
  Conic frameConic;  // the same in the fit's frame
  double eigenvalue;
};

// Scaled to be -1 at the centroid.
std::optional<CentredConic> FitCentredConic(const PointSample& sample, const FitFrame& frame,
                                            ConicMethod method, Points throughPoints) {
  std::vector<Point2d> scaled;
  scaled.reserve(sample.points.size());
  for (const WeightedPoint& point : sample.points)
    scaled.push_back(frame.ScaleOffset(point.offset));
  const std::optional<ConicFit> fit = FitConic(scaled, method);
  if (!fit)
    return std::nullopt;

  const std::optional<Conic> conic = MoveThroughPoints(fit->conic, sample, frame, method, throughPoints);
  if (!conic || conic->back() == 0)
    return std::nullopt;

  CentredConic centred{.eigenvalue = fit->eigenvalue};
  ScaleVector(*conic, -1 / conic->back(), centred.frameConic);
  MultiplyVectorsElementwise(centred.frameConic, ConicTerms(frame.ScaleOffset({1, 1})), centred.conic);
  return centred;
}

Point2d Gradient(const Conic& conic, Point2d p) {
  const auto [a, b, c, d, e, f] = conic;
  return {2 * a * p.x + b * p.y + d, b * p.x + 2 * c * p.y + e};
}

// The direct fit's measure comes from its eigenvalue: sqrt(((B'^2 - 4 A C) / mu) / n) in the fit's frame,
// with B' = B / 2, times the frame's unit. For a turned ellipse it is not the RMS residual, which would weigh
// B' as B.
double MeasureDirectError(const CentredConic& centred, const PointSample& sample, const FitFrame& frame) {
  const auto [a, b, c, d, e, f] = centred.frameConic;
  const double halfB = b / 2;
  return std::sqrt((halfB * halfB - 4 * a * c) / centred.eigenvalue / sample.count()) * frame.unit.x;
}

// A residual over its gradient is a distance, to first order. The sums are taken apart so that a stray point
// at the centre, where the gradient vanishes, does not make the error infinite.
double MeasureDistanceError(const Conic& conic, const PointSample& sample) {
  double squaredResiduals = 0;
  double squaredGradients = 0;
  for (const WeightedPoint& point : sample.points) {
    squaredResiduals += Square(DotProduct(conic, ConicTerms(point.offset)));
    squaredGradients += SquaredLength(Gradient(conic, point.offset));
  }
  return std::sqrt(squaredResiduals / squaredGradients);
}

// The conic as along u^2 + across v^2 + level = 0, with u and v measured from its centre.
struct PrincipalForm {
  double theta = 0;  // of the u axis
  double along = 0;
  double across = 0;
  double level = 0;
  Point2d centre;
};

// Nothing unless the conic is clearly of the elliptic type. The u axis is the eigenvector of the quadratic
// part for its larger eigenvalue, turned into [0, pi).
std::optional<PrincipalForm> ToPrincipalAxes(const Conic& conic) {
  const auto [a, b, c, d, e, f] = conic;
  const double gap = SafeHypot(a - c, b);
  const double halfAngle = std::atan2(b, a - c) / 2;
  PrincipalForm form{.theta = halfAngle < 0 ? halfAngle + std::numbers::pi : halfAngle,
                     .along = (a + c + gap) / 2,
                     .across = (a + c - gap) / 2};
  if (!(form.along * form.across > kFlattestEllipse * Square(a + c)))
    return std::nullopt;

  const Point2d linear{d, e};
  const Point2d u{std::cos(form.theta), std::sin(form.theta)};
  const Point2d v{-u.y, u.x};
  form.centre = -Dot(linear, u) / (2 * form.along) * u - Dot(linear, v) / (2 * form.across) * v;
  form.level = f + Dot(linear, form.centre) / 2;
  return form;
}

double Fit(EllipseFitResult& ellipse, ConicMethod method, Points points, double scale, PointRange range,
           Points throughPoints) {
  ellipse.ResetFitResult();
  ellipse.arcKind = EllipseArcKind::NoVertex;
  const std::optional<PointSample> sample = SamplePoints(points, std::nullopt, scale, range);
  if (!sample)
    return kFailedFit;
  const FitFrame frame = ChooseFrame(*sample, method);
  const std::optional<CentredConic> centred = FitCentredConic(*sample, frame, method, throughPoints);
  if (!centred)
    return kFailedFit;
  // The direct fit takes the conic's sign from its value at the origin of the points, the stable one from
  // that at their centroid. Only the orientation that it reports depends on it, by a quarter turn.
  Conic signedConic = centred->conic;
  if (method == ConicMethod::Direct && DotProduct(signedConic, ConicTerms(-frame.origin)) > 0)
    ScaleVector(signedConic, -1, signedConic);
  const std::optional<PrincipalForm> form = ToPrincipalAxes(signedConic);
  if (!form)
    return kFailedFit;

  ellipse.error = (method == ConicMethod::Direct ? MeasureDirectError(*centred, *sample, frame)
                                                 : MeasureDistanceError(centred->conic, *sample)) /
                  scale;
  // A rejected stable fit returns 0 and keeps its error in the record.
  if (!(form->level * form->along < 0))
    return method == ConicMethod::Direct ? ellipse.error : 0;

  const double alongAxis = std::sqrt(-form->level / form->along) / scale;
  const double acrossAxis = std::sqrt(-form->level / form->across) / scale;
  ellipse.semiMajorAxis = std::max(alongAxis, acrossAxis);
  ellipse.semiMinorAxis = std::min(alongAxis, acrossAxis);
  ellipse.theta = alongAxis <= acrossAxis ? form->theta + std::numbers::pi / 2 : form->theta;
  ellipse.centre = (frame.origin + form->centre) / scale;
  ellipse.startAngle = 0;
  ellipse.endAngle = 2 * std::numbers::pi;
  ellipse.arcKind = ellipse.ClassifyEllipseArc(points, scale, range);
  ellipse.valid = true;
  return ellipse.error;
}

}  // namespace

double EllipseFitResult::FitEllipse(Points points, double scale, PointRange range, Points throughPoints) {
  return Fit(*this, ConicMethod::Direct, points, scale, range, throughPoints);
}

double EllipseFitResult::FitEllipseStable(Points points, double scale, PointRange range,
                                          Points throughPoints) {
  return Fit(*this, ConicMethod::Reduced, points, scale, range, throughPoints);
}

EllipseArcKind EllipseFitResult::ClassifyEllipseArc(Points points, double scale, PointRange range) {
  const std::optional<PointRange> resolved = ResolveRange(points, range);
  if (!resolved)
    return EllipseArcKind::NoVertex;
  const int64_t start = resolved->start;
  const int64_t end = resolved->end;
  const int64_t middle = start < end ? (start + end) / 2 : end / 2;
  const Point2d majorAxis = semiMajorAxis * Point2d{std::cos(theta), std::sin(theta)};
  const auto offset = [&](int64_t index) { return points[index] / scale - centre; };
  const auto onStartSide = [&](int64_t index) {
    return Cross(offset(index), majorAxis) * Cross(offset(start), majorAxis) > 0;
  };

  if (!onStartSide(end)) {
    vertex = Dot(offset(middle), majorAxis) >= 0 ? centre + majorAxis : centre - majorAxis;
    return EllipseArcKind::OneVertex;
  }
  if (onStartSide(middle))
    return EllipseArcKind::NoVertex;
  vertex = centre + majorAxis;
  secondVertexY = centre.y - majorAxis.y;
  return EllipseArcKind::BothVertices;
}

}  // namespace qvl::cal::geomfit
