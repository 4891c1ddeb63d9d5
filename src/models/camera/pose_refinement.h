#pragma once

#include <optional>

#include "models/camera/fit_points.h"

namespace qvl::cal {

// Refines the pose of a camera with known intrinsics. Under weak perspective a plane looks much like its
// mirror image in depth, and the solver does not find its way from one to the other. So it also starts from
// the opposite tilt, and from `otherStart`, and the best fit is kept.
void RefinePose(FitPoints points, bool planar, CameraEstimate& camera,
                const std::optional<RigidPose>& otherStart = std::nullopt);

}  // namespace qvl::cal
