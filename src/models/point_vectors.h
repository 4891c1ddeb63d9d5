#pragma once

// Vector roads for the commonest point lists: points without angles, in separate arrays or in x, y pairs.
// Every lane repeats the operations of the scalar kernel in the same order, without fused multiply-adds, so
// the results are the same to the last bit. As ConvertPointList, each function refuses the points whose
// answer is not finite too, and returns the number of points refused, or nothing when the job is not one
// that it takes (angles, other strides, arrays that overlap in any way but exactly); the caller then
// converts a point at a time.

#include <cstdint>
#include <optional>

#include "api/context/model_jobs.h"
#include "models/camera/projection.h"
#include "models/homography.h"
#include "numeric/planar_transform.h"

namespace qvl::cal {

// The perspective kernel: (x, y, 1) through the matrix, refused where |w| is below the minimum, or where w
// is negative and points behind are not accepted.
std::optional<int64_t> ConvertPerspectiveList(const PointListJob& job, const Homography& homography,
                                              bool acceptsBehind);

// ApplyPlanarTransform.
std::optional<int64_t> ConvertPlanarList(const PointListJob& job, const PlanarTransform2x3& transform);

// PixelToWorldKernel::PixelToWorldPoint, or PixelToWorldPointInFront.
std::optional<int64_t> UnprojectCameraList(const PointListJob& job, const CameraIntrinsics& intrinsics,
                                           const RigidPose& cameraToWorld, bool inFrontOnly);

// WorldToPixelKernel::WorldToPixelPoint, or WorldToPixelPointInFront.
std::optional<int64_t> ProjectCameraList(const PointListJob& job, const CameraIntrinsics& intrinsics,
                                         const RigidPose& worldToCamera, bool inFrontOnly);

}  // namespace qvl::cal
