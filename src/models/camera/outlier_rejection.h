#pragma once

#include "api/context/model_3d_settings.h"
#include "models/camera/fit_points.h"

namespace qvl::cal {

// Finds the pose of a camera with known intrinsics by the robust search, and refines it on the points that
// agree with it. `focalScale` is the focal length in pixels. Reports a threshold that makes no sense.
CalibrationStatus RejectOutliers(FitPoints points, bool planar, const Model3dSettings& settings,
                                 double focalScale, CameraEstimate& camera);

}  // namespace qvl::cal
