/*
 * Checks, answers and stores the settings of 3D pose finding by control type. One switch pairs
 * each type with its member and its permitted values and hands both to the shared parameter
 * functions. Storing runs that switch in check mode first, then writes the raw value through a
 * second switch. A type therefore needs a case in both, or it can be controlled but not stored.
 */
#include "api/context/model_3d_settings.h"

#include <type_traits>

namespace qvl::cal {
namespace {

constexpr int64_t kSmallestSample = 4;  // the fewest points that fix a pose
constexpr double kHundredPercent = 100;

}  // namespace

ParameterResult DispatchModel3dSetting(Model3dSettings& settings, const ParameterRequest& request) {
  constexpr Model3dSettings kDefaults;
  const double value = request.value;
  // The field is a pointer to member, applied to the settings and to kDefaults alike, so a value
  // and its default come from the same member.
  const auto integer = [&](auto field, bool valid) {
    return ControlIntegerParameter(settings.*field, request, valid, kDefaults.*field);
  };
  // Q_DEFAULT is let through explicitly, since as a number it can fail a range: 268435456 is not
  // below 100, as the confidence must be.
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
    // 0 is valid here, unlike for the other counts: it leaves outlier rejection off.
    case Q_POSE_OUTLIER_COUNT: return integer(&S::outlierCount, value >= 0);
    case Q_POSE_CONFIDENCE: return real(&S::confidencePercent, value > 0 && value < kHundredPercent);
    case Q_POSE_SAMPLE_COST: return real(&S::sampleCostFactor, value >= 1);
    case Q_POSE_THRESHOLD_TYPE:
      return integer(&S::outlierThresholdType, request.IsOneOf({Q_RATIO, Q_ANGLE, Q_PIXEL_DISTANCE}));
    case Q_POSE_THRESHOLD: return real(&S::outlierThreshold, value > 0);
    default: return ParameterResult::NotHandled;
  }
}

bool StoreModel3dSetting(Model3dSettings& settings, int64_t type, double value) {
  // Any result but Done ends the call, so an unknown type and a refused value both leave the
  // settings as they were.
  if (DispatchModel3dSetting(settings, {type, ParameterMode::CheckControl, value}) != ParameterResult::Done)
    return false;
  const auto store = [&](auto field) {
    auto& place = settings.*field;
    using Field = std::remove_reference_t<decltype(place)>;
    // Enumerations take the integer path too. The cast to int64_t drops a fraction, so an accepted
    // 6.9 is stored as 6.
    if constexpr (std::is_floating_point_v<Field>)
      place = value;
    else  // The control took it, so it lies within 64 bits.
      place = static_cast<Field>(static_cast<int64_t>(value));
    return true;
  };
  using S = Model3dSettings;
  switch (type) {
    case Q_POSE_METHOD: return store(&S::poseMethod);
    case Q_POSE_ITERATION_MODE: return store(&S::iterationMode);
    case Q_POSE_FIXED_ITERATIONS: return store(&S::fixedIterationCount);
    case Q_POSE_FIXED_SAMPLE_SIZE: return store(&S::fixedSampleSize);
    case Q_POSE_ITERATION_BUDGET: return store(&S::iterationBudget);
    case Q_POSE_MAX_SAMPLE_SIZE: return store(&S::maxSampleSize);
    case Q_POSE_OUTLIER_COUNT: return store(&S::outlierCount);
    case Q_POSE_CONFIDENCE: return store(&S::confidencePercent);
    case Q_POSE_SAMPLE_COST: return store(&S::sampleCostFactor);
    case Q_POSE_THRESHOLD_TYPE: return store(&S::outlierThresholdType);
    case Q_POSE_THRESHOLD: return store(&S::outlierThreshold);
    default: return false;
  }
}

}  // namespace qvl::cal
