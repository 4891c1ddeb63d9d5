#pragma once

#include <array>
#include <cstdint>

#include "foundation/point.h"

namespace qvl::cal {

// The affine map (x, y) -> (m00 x + m01 y + m02, m10 x + m11 y + m12).
struct PlanarTransform2x3 {
  double m00 = 1, m01 = 0, m02 = 0;
  double m10 = 0, m11 = 1, m12 = 0;

  friend constexpr bool operator==(const PlanarTransform2x3&, const PlanarTransform2x3&) = default;
};

constexpr Point2d ApplyPlanarTransform(const PlanarTransform2x3& m, Point2d p) {
  return {m.m00 * p.x + m.m01 * p.y + m.m02, m.m10 * p.x + m.m11 * p.y + m.m12};
}

// The map must be regular: its determinant is not tested.
PlanarTransform2x3 InvertAffine2x3(const PlanarTransform2x3& m);

// p -> origin + [c s; -s c] diag(scaleX, scaleY) (p + offset), with c and s the cosine and sine of the angle.
// With y pointing down, a positive angle turns counter-clockwise.
struct PlanarSimilarity {
  Point2d origin;
  double scaleX = 1;  // not 0
  double scaleY = 1;  // not 0
  double angle = 0;   // degrees
};

struct PlanarTransformPair {
  PlanarTransform2x3 forward;
  PlanarTransform2x3 inverse;
};

PlanarTransformPair BuildPlanarSimilarity(const PlanarSimilarity& similarity, int64_t offsetX,
                                          int64_t offsetY);

// Undoes BuildPlanarSimilarity, given its inverse matrix. The angle comes back in [0, 360).
PlanarSimilarity DecomposePlanarSimilarity(const PlanarTransform2x3& inverse, int64_t offsetX,
                                           int64_t offsetY);

// A rigid motion of the plane, p' = A p + t.
struct PlanarPose {
  std::array<double, 4> rotation = {1, 0, 0, 1};  // row-major
  Point2d translation;
};

constexpr Point2d ApplyPlanarPose(const PlanarPose& pose, Point2d p) {
  const auto& a = pose.rotation;
  return Point2d{a[0] * p.x + a[1] * p.y, a[2] * p.x + a[3] * p.y} + pose.translation;
}

// The rotation must be orthonormal: it is only transposed.
void InvertPlanarPose(PlanarPose& pose);

// The motion that applies `first`, then `second`.
PlanarPose ComposePlanarPoses(const PlanarPose& first, const PlanarPose& second);

struct OrientedPoint {
  Point2d position;
  double radians = 0;  // from the x axis towards the y axis
};

// Stands at `from` and faces `towards`.
OrientedPoint PoseFromTwoPoints(Point2d from, Point2d towards);

}  // namespace qvl::cal
