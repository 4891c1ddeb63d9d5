#pragma once

#include <optional>

#include "models/camera/fit_points.h"

namespace qvl::cal {

// Refines the pose of a camera with known intrinsics. With `otherStart` it is refined from there too, and
// the better fit is kept.
void RefinePose(FitPoints points, CameraEstimate& camera,
                const std::optional<RigidPose>& otherStart = std::nullopt);

}  // namespace qvl::cal
