#pragma once

// The camera fit works in units of its own, which keep its numbers near 1 whatever the caller's units are.
// The sensor measures a hundredth of a unit per pixel along y, and the world is centred on its points and
// scaled to their extent.

#include <span>

#include "foundation/point.h"
#include "numeric/pose.h"

namespace qvl::cal {

struct FitPoint {
  Point2d sensor;  // from the principal point
  Point3d world;
};

using FitPoints = std::span<const FitPoint>;

// A world point with the camera coordinates C appears at the sensor position p for which
// (1 + kappa |p|^2) p = focalLength (Cx, Cy) / Cz.
struct CameraEstimate {
  RigidPose worldToCamera;
  double focalLength = 0;
  double kappa = 0;

  Point2d Undistorted(Point2d sensor) const { return (1 + kappa * SquaredLength(sensor)) * sensor; }
};

}  // namespace qvl::cal
