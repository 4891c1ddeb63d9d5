#pragma once

#include "api/context/parameter_request.h"
#include "api/context/types.h"

namespace qvl::cal {

enum class PoseMethod : int64_t { RobustSearch = Q_ROBUST_SEARCH, LinearStages = Q_LINEAR_STAGES };
enum class IterationMode : int64_t { Planned = Q_PLANNED, Fixed = Q_USER_DEFINED };
enum class OutlierThresholdType : int64_t { Ratio = Q_RATIO, Angle = Q_ANGLE, Pixels = Q_PIXEL_DISTANCE };

// How a 3D model finds the pose of a displacement run.
struct Model3dSettings {
  PoseMethod poseMethod = PoseMethod::RobustSearch;
  IterationMode iterationMode = IterationMode::Planned;
  int64_t fixedIterationCount = 50;
  int64_t fixedSampleSize = 6;
  int64_t iterationBudget = 250;
  int64_t maxSampleSize = 8;
  int64_t outlierCount = 0;  // above 0, outliers are rejected
  double confidencePercent = 99;
  double sampleCostFactor = 2.7;
  OutlierThresholdType outlierThresholdType = OutlierThresholdType::Ratio;
  double outlierThreshold = 50;
};

// Answers the Q_POSE_ types.
ParameterResult DispatchModel3dSetting(Model3dSettings& settings, const ParameterRequest& request);

// Puts a stored value in place as it stands, Q_DEFAULT too; an integer setting takes it truncated. False, and
// nothing changed, when the control of the type refuses the value.
bool StoreModel3dSetting(Model3dSettings& settings, int64_t type, double value);

}  // namespace qvl::cal
