/*
 * Builds, inverts, composes and takes apart affine, similarity and rigid maps of the plane. Most
 * of the translations come from applying a map to a suitable point rather than from expanded
 * formulas, so the linear part has to be in place first.
 */
#include "numeric/planar_transform.h"

#include <cmath>
#include <utility>

#include "numeric/angle.h"

namespace qvl::cal {
namespace {

Point2d ToPoint(int64_t x, int64_t y) { return {static_cast<double>(x), static_cast<double>(y)}; }

}  // namespace

// The new translation is the old one sent through the inverted linear part and negated.
PlanarTransform2x3 InvertAffine2x3(const PlanarTransform2x3& m) {
  const double k = 1 / (m.m11 * m.m00 - m.m01 * m.m10);
  return {m.m11 * k,  -m.m01 * k, (m.m01 * m.m12 - m.m11 * m.m02) * k,
          -m.m10 * k, m.m00 * k,  (m.m10 * m.m02 - m.m00 * m.m12) * k};
}

PlanarTransformPair BuildPlanarSimilarity(const PlanarSimilarity& similarity, int64_t offsetX,
                                          int64_t offsetY) {
  const auto& [origin, scaleX, scaleY, angle] = similarity;
  const double c = std::cos(DegreesToRadians(angle));
  const double s = std::sin(DegreesToRadians(angle));
  const Point2d offset = ToPoint(offsetX, offsetY);

  // Each matrix starts with the translation that acts last; applying it to the other shift gives
  // the full one. With scales 2, angle 0, origin (10, 0) and offset (1, 0), forward.m02 is 2 * 1 +
  // 10 = 12 and inverse.m02 is -10 / 2 - 1 = -6.
  PlanarTransform2x3 forward{c * scaleX, s * scaleY, origin.x, -s * scaleX, c * scaleY, origin.y};
  const Point2d forwardShift = ApplyPlanarTransform(forward, offset);
  forward.m02 = forwardShift.x;
  forward.m12 = forwardShift.y;

  PlanarTransform2x3 inverse{c / scaleX, -s / scaleX, -offset.x, s / scaleY, c / scaleY, -offset.y};
  const Point2d inverseShift = ApplyPlanarTransform(inverse, -origin);
  inverse.m02 = inverseShift.x;
  inverse.m12 = inverseShift.y;
  return {forward, inverse};
}

PlanarSimilarity DecomposePlanarSimilarity(const PlanarTransform2x3& inverse, int64_t offsetX,
                                           int64_t offsetY) {
  // The top row is (c, -s) / scaleX, so scaleX comes back positive. Scales (-2, 3) at angle 0
  // return as (2, -3) at 180 degrees, which is the same map.
  const double radians = std::atan2(-inverse.m01, inverse.m00);

  // Dividing by the larger of the two elements keeps the accuracy.
  const bool nearerToHorizontal = std::abs(inverse.m00) > std::abs(inverse.m01);
  const double scaleX =
      nearerToHorizontal ? std::cos(radians) / inverse.m00 : -std::sin(radians) / inverse.m01;
  const double scaleY =
      nearerToHorizontal ? std::cos(radians) / inverse.m11 : std::sin(radians) / inverse.m10;

  // Removing the offset leaves the origin as seen through the inverse linear part. Its determinant
  // is 1 / (scaleX * scaleY), hence the products below.
  const Point2d shift = -ToPoint(offsetX, offsetY) - Point2d{inverse.m02, inverse.m12};
  const Point2d origin{(shift.x * inverse.m11 - shift.y * inverse.m01) * scaleX * scaleY,
                       (shift.y * inverse.m00 - shift.x * inverse.m10) * scaleX * scaleY};
  return {origin, scaleX, scaleY, NormalizeAngle360(RadiansToDegrees(radians))};
}

void InvertPlanarPose(PlanarPose& pose) {
  // The transpose must come first, since the new translation is -A^T t.
  std::swap(pose.rotation[1], pose.rotation[2]);
  pose.translation = -ApplyPlanarPose({.rotation = pose.rotation}, pose.translation);
}

PlanarPose ComposePlanarPoses(const PlanarPose& first, const PlanarPose& second) {
  const auto& a = second.rotation;
  const auto& b = first.rotation;
  return {{a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],  //
           a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]},
          ApplyPlanarPose(second, first.translation)};
}

// The angle lies in [-pi, pi], and is 0 when the two points coincide.
OrientedPoint PoseFromTwoPoints(Point2d from, Point2d towards) {
  return {from, std::atan2(towards.y - from.y, towards.x - from.x)};
}

}  // namespace qvl::cal
