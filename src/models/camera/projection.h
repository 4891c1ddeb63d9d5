#pragma once

// Between pixels and the plane Z = 0 of the relative coordinate system. Both kernels are plain values that
// hold all they need, so that a loop can keep them in registers.

#include <optional>

#include "foundation/point.h"
#include "models/camera/lens.h"
#include "numeric/pose.h"

namespace qvl::cal {

// A ray within half a degree of a plane has no usable intersection with it.
inline constexpr double kGrazingSineSquared = 7.6152e-5;

struct CameraIntrinsics {
  Point2d focal{1, 1};     // pixels
  Point2d principalPoint;  // in the pixels of the image at hand, which may be a region of the calibrated one
  double distortion = 0;
};

class PixelToWorldKernel {
 public:
  PixelToWorldKernel(const CameraIntrinsics& intrinsics, const RigidPose& cameraToWorld)
      : inverseFocal_{1 / intrinsics.focal.x, 1 / intrinsics.focal.y},
        intrinsics_(intrinsics),
        cameraToWorld_(cameraToWorld) {}

  Point2d ToIdeal(Point2d pixel) const {
    const Point2d centred = pixel - intrinsics_.principalPoint;
    return UndistortPoint(intrinsics_.distortion, {centred.x * inverseFocal_.x, centred.y * inverseFocal_.y});
  }

  // Where the ray's line meets the plane, be it behind the camera.
  std::optional<Point2d> PixelToWorldPoint(Point2d pixel) const { return Intersect(pixel, false); }
  std::optional<Point2d> PixelToWorldPointInFront(Point2d pixel) const { return Intersect(pixel, true); }

 private:
  std::optional<Point2d> Intersect(Point2d pixel, bool inFrontOnly) const {
    const Point2d ideal = ToIdeal(pixel);
    const Point3d ray = ApplyMatrix3x3(cameraToWorld_.rotation, {ideal.x, ideal.y, 1});
    const Point3d eye = cameraToWorld_.translation;
    const double depth = -eye.z / ray.z;
    if (!(ray.z * ray.z > (SquaredLength(ideal) + 1) * kGrazingSineSquared) || (inFrontOnly && !(depth > 0)))
      return std::nullopt;
    return Point2d{eye.x + depth * ray.x, eye.y + depth * ray.y};
  }

  Point2d inverseFocal_;
  CameraIntrinsics intrinsics_;
  RigidPose cameraToWorld_;
};

class WorldToPixelKernel {
 public:
  WorldToPixelKernel(const CameraIntrinsics& intrinsics, const RigidPose& worldToCamera)
      : intrinsics_(intrinsics), worldToCamera_(worldToCamera) {}

  Point2d FromIdeal(Point2d ideal) const {
    const Point2d observed = DistortPoint(intrinsics_.distortion, ideal);
    return Point2d{observed.x * intrinsics_.focal.x, observed.y * intrinsics_.focal.y} +
           intrinsics_.principalPoint;
  }

  // A point behind the camera appears mirrored.
  std::optional<Point2d> WorldToPixelPoint(Point2d world) const { return Project(world, false); }
  std::optional<Point2d> WorldToPixelPointInFront(Point2d world) const { return Project(world, true); }

 private:
  std::optional<Point2d> Project(Point2d world, bool inFrontOnly) const {
    const Point3d point = ApplyPose(worldToCamera_, {world.x, world.y, 0});
    if (!(point.z * point.z > SquaredLength(point) * kGrazingSineSquared) || (inFrontOnly && !(point.z > 0)))
      return std::nullopt;
    return FromIdeal((1 / point.z) * Point2d{point.x, point.y});
  }

  CameraIntrinsics intrinsics_;
  RigidPose worldToCamera_;
};

}  // namespace qvl::cal
