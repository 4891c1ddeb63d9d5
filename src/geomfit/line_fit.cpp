/*
 * Fits a straight line by least squares of the perpendicular distances. Both public methods get a
 * centred sample from SamplePoints and hand it to Fit, which finds the normal's angle from the
 * second moments, lays the line through the centroid and then measures the RMS distance. Fit
 * resets only the valid flag and the error, so a fit that stops early keeps the geometry of an
 * earlier one.
 */
#include "geomfit/line_fit.h"

#include <cmath>

#include "numeric/scalar.h"

namespace qvl::cal::geomfit {
namespace {

// The direction of least spread, from the better conditioned row of the eigenvector's equations.
double NormalAngle(const PointSample& sample) {
  const double leastSpread = (sample.xx + sample.yy - SafeHypot(sample.xx - sample.yy, 2 * sample.xy)) / 2;
  // For points along the x axis with xx = 2 and xy = yy = 0, leastSpread is 0, a is 2 and b is 0,
  // so the first row is used and the normal's angle is pi/2.
  const double a = sample.xx - leastSpread;
  const double b = sample.yy - leastSpread;
  return std::abs(a) > std::abs(b) ? std::atan2(a, -sample.xy) : std::atan2(-sample.xy, b);
}

double Fit(LineFitResult& line, const std::optional<PointSample>& sample, double scale) {
  line.ResetFitResult();
  if (!sample)
    return kFailedFit;
  if (sample->totalWeight == 0)
    return kZeroTotalWeight;

  line.theta = NormalAngle(*sample);
  line.normal = {std::cos(line.theta), std::sin(line.theta)};
  line.rho = line.normal.x * sample->centroid.x / scale + line.normal.y * sample->centroid.y / scale;
  const auto foot = [&](Point2d p) {
    return (p - Dot(p - sample->centroid, line.normal) * line.normal) / scale;
  };
  line.firstEnd = foot(sample->first);
  line.lastEnd = foot(sample->last);

  double squaredDistances = 0;
  for (const auto& [offset, weight] : sample->points)
    squaredDistances += weight * Square(Dot(offset, line.normal));
  line.valid = true;
  return line.error = std::sqrt(std::abs(squaredDistances / sample->totalWeight)) / scale;
}

}  // namespace

double LineFitResult::FitLine(Points points, double scale, PointRange range) {
  Fit(*this, SamplePoints(points, std::nullopt, scale, range), scale);
  // The ends mean something only after a valid fit. The unit is added after the division by the
  // scale, so it is one reported unit.
  if (valid && firstEnd == lastEnd) {
    const double length = std::sqrt(normal.y * normal.y + normal.x * normal.x);
    lastEnd = {firstEnd.x - normal.y / length, firstEnd.y + normal.x / length};
  }
  return error;
}

double LineFitResult::FitLineWeighted(Points points, Weights weights, double scale, PointRange range) {
  return Fit(*this, SamplePoints(points, weights, scale, range), scale);
}

}  // namespace qvl::cal::geomfit
