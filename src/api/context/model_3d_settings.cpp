#include "api/context/model_3d_settings.h"

namespace qvl::cal {
namespace {

constexpr int64_t kSmallestSample = 4;  // the fewest points that fix a pose
constexpr double kHundredPercent = 100;

}  // namespace

ParameterResult DispatchModel3dSetting(Model3dSettings& settings, const ParameterRequest& request) {
  constexpr Model3dSettings kDefaults;
  const double value = request.value;
  const auto integer = [&](auto field, bool valid) {
    return ControlIntegerParameter(settings.*field, request, valid, kDefaults.*field);
  };
  const auto real = [&](auto field, bool valid) {
    return ControlDoubleParameter(settings.*field, request, valid || request.IsDefault(), kDefaults.*field);
  };

  using S = Model3dSettings;
  switch (request.type) {
    case Q_POSE_METHOD: return integer(&S::poseMethod, request.IsOneOf({Q_ROBUST_SEARCH, Q_LINEAR_STAGES}));
    case Q_POSE_ITERATION_MODE:
      return integer(&S::iterationMode, request.IsOneOf({Q_PLANNED, Q_USER_DEFINED}));
    case Q_POSE_FIXED_ITERATIONS: return integer(&S::fixedIterationCount, value >= 1);
    case Q_POSE_FIXED_SAMPLE_SIZE: return integer(&S::fixedSampleSize, value >= kSmallestSample);
    case Q_POSE_ITERATION_BUDGET: return integer(&S::iterationBudget, value >= 1);
    case Q_POSE_MAX_SAMPLE_SIZE: return integer(&S::maxSampleSize, value >= kSmallestSample);
    case Q_POSE_OUTLIER_COUNT: return integer(&S::outlierCount, value >= 0);
    case Q_POSE_CONFIDENCE: return real(&S::confidencePercent, value > 0 && value < kHundredPercent);
    case Q_POSE_SAMPLE_COST: return real(&S::sampleCostFactor, value >= 1);
    case Q_POSE_THRESHOLD_TYPE:
      return integer(&S::outlierThresholdType, request.IsOneOf({Q_RATIO, Q_ANGLE, Q_PIXEL_DISTANCE}));
    case Q_POSE_THRESHOLD: return real(&S::outlierThreshold, value > 0);
    default: return ParameterResult::NotHandled;
  }
}

}  // namespace qvl::cal
