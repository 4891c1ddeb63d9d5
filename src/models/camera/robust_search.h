#pragma once

// The pose of a camera with known intrinsics, from sightings of which some may be wrong.

#include <cstdint>
#include <optional>
#include <span>

#include "api/context/model_3d_settings.h"
#include "models/camera/robust_pose_solver.h"

namespace qvl::cal {

// The solver's memory grows with the fifth power of the sample size, and its time with the seventh. Larger
// samples would add nothing that the refinement on all inliers does not.
inline constexpr int64_t kLargestSampleSize = 16;

struct SamplingPlan {
  int64_t sampleSize = 0;
  int64_t iterations = 0;
  int64_t outliers = 0;  // how many the plan allows for, which the budget may keep below those asked for
};

// The most outliers, and then the largest sample, for which the budget affords enough draws to hit a clean
// sample with the confidence asked for. The budget counts fits of four points.
SamplingPlan PlanRobustSampling(const Model3dSettings& settings, int64_t pointCount);

// The world-to-camera pose of the sample that agrees best with itself. The same input always gives the same
// samples.
std::optional<RigidPose> RobustModelSearch(const Model3dSettings& settings,
                                           std::span<const Sighting> sightings);

}  // namespace qvl::cal
