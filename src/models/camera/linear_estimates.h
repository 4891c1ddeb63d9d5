#pragma once

// The first estimates of a camera, after Tsai. Radial distortion leaves a point's direction from the
// principal point alone, so the ratio of its two sensor coordinates gives linear equations for the rotation,
// tx and ty. With those known, the focal length and the depth tz are linear too.

#include <optional>

#include "models/camera/fit_points.h"

namespace qvl::cal {

// These return the pose but for tz. A plane fits equally well when tilted the other way; the sign of the
// focal length tells the two apart later.
std::optional<RigidPose> EstimatePoseCoplanar(FitPoints points);
std::optional<RigidPose> EstimatePoseNonCoplanar(FitPoints points);

// Gives a plane the opposite tilt.
void ReverseTilt(RigidPose& pose);

struct FocalAndDepth {
  double focalLength = 0;
  double depth = 0;
  double cost = 0;
};

// For the given distortion and pose, whose own tz is ignored.
std::optional<FocalAndDepth> SolveFocalAndDepth(FitPoints points, const RigidPose& pose, double kappa);

// The median of the values of tz that the single coordinates ask for, when the intrinsics are known.
std::optional<double> EstimateMedianDepth(FitPoints points, const CameraEstimate& camera);

// The least cost, as the refinement counts it, of a camera without perspective: one whose undistorted picture
// of the plane is affine.
std::optional<double> CostWithoutPerspective(FitPoints points);

}  // namespace qvl::cal
