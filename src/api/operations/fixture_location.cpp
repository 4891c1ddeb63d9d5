/*
 * Turns a location request into a position and angle, or into a pose, in the source's relative
 * system. ReadLocation picks the reader for the type, and the result then passes through the
 * checks for sibling failures, unused parameters and numeric values. Alignments take a path of
 * their own through GetAlignmentPose, because they come as a whole 3D matrix. The first check that
 * fails ends the request with nothing.
 */
#include "api/operations/fixture_location.h"

#include <algorithm>
#include <cmath>

#include "api/context/fixturing_offset.h"
#include "api/context/resolve.h"
#include "api/operations/sibling_locations.h"
#include "foundation/error_report.h"
#include "foundation/measure.h"
#include "numeric/angle.h"

namespace qvl::cal {
namespace {

// Counts the leading parameters that a type reads; those after them must be Q_DEFAULT. The default
// covers the types that take just an index. It is also reached by an unknown type, but
// ReadLocation has refused that before the count matters.
size_t UsedParameterCount(LocationType type) {
  switch (type) {
    case LocationType::SameAsSource:
    case LocationType::Laser:
    case LocationType::PointCloudContainer: return 0;
    case LocationType::PatternModel: return 2;
    case LocationType::PointAndAngle: return 3;
    case LocationType::TwoPoints: return 4;
    default: return 1;
  }
}

bool CheckUnusedFixtureParams(core::Call* call, const LocationRequest& request) {
  constexpr std::array kMessages = {
      u"When using Q_SAME_AS_SOURCE, Q_LASER_3DMAP or Q_POINT_CLOUD_CONTAINER_3DMAP, Param1 through Param4 must be set to Q_DEFAULT.",
      u"Invalid Param2.", u"Invalid Param3.", u"Invalid Param4."};
  // The messages are indexed by parameter, starting at the first unused one. Two points use all
  // four, so nothing is checked; a point and angle use three, so only the fourth is, with "Invalid
  // Param4.".
  for (size_t index = UsedParameterCount(request.type); index < kMessages.size(); ++index) {
    if (request.parameters[index] != kDefaultValue)
      return Refuse(call, ErrorCode::InvalidParameter, kMessages[index]);
  }
  return true;
}

// A coordinate system that is not made of numbers would spoil every later conversion.
bool CheckIsNumeric(core::Call* call, std::span<const double> values) {
  return std::ranges::all_of(values, IsMeasure) ||
         Refuse(call, ErrorCode::InvalidParameter,
                u"The location is not finite, or cannot be converted to the world.");
}

std::optional<FixtureLocation> LocationOfTwoPoints(core::Call* call, Point2d first, Point2d second) {
  // Coinciding points give no direction to take an angle from.
  if (SquaredLength(second - first) == 0)
    return RefuseValue(call, ErrorCode::InvalidParameter, u"Two points are at the same position.");
  // The sign is turned round to that of FixtureLocation: from (0, 0) to (0, 5) the direction is 90
  // degrees and the angle becomes -90.
  return FixtureLocation{first, -Atan2Degrees(second - first)};
}

std::optional<FixtureLocation> ReadLocation(core::Call* call, const LocationRequest& request,
                                            LocationUse use) {
  const auto& [first, second, third, fourth] = request.parameters;
  switch (request.type) {
    case LocationType::ModelFinderOccurrence: return ReadModelFinderOccurrence(call, request.source, first);
    case LocationType::PatternOccurrence: return ReadPatternOccurrence(call, request.source, first);
    case LocationType::ModelFinderModel: return ReadModelFinderModel(call, request.source, first);
    case LocationType::MetrologyFrame: return ReadMetrologyFrame(call, request.source, first);
    case LocationType::PatternModel:
      // The image is checked before the model is read, because the model's position is converted
      // with the calibration of that image.
      if (!CheckPatternModelImage(call, request))
        return std::nullopt;
      return ReadPatternModel(call, request.source, second, PatternModelImage(request));
    case LocationType::PointAndAngle: return FixtureLocation{{first, second}, third};
    case LocationType::TwoPoints: return LocationOfTwoPoints(call, {first, second}, {third, fourth});
    case LocationType::SameAsSource:
    case LocationType::Laser:
    case LocationType::PointCloudContainer:
    case LocationType::Alignment:
      // For a move, the default location is the origin without rotation, so the destination lands
      // on the source's own relative system. There is no position in it to learn an offset from.
      if (use == LocationUse::Move)
        return FixtureLocation();
      return RefuseValue(
          call, ErrorCode::InvalidParameter,
          u"Q_LEARN_OFFSET cannot be used with Q_LASER_3DMAP, Q_POINT_CLOUD_CONTAINER_3DMAP, Q_RESULT_ALIGNMENT_3DMAP or Q_SAME_AS_SOURCE.");
  }
  return RefuseValue(call, ErrorCode::InvalidParameter, u"Invalid location type.");
}

std::optional<RigidPose> GetAlignmentPose(core::Call* call, const LocationRequest& request) {
  const core::CallScope siblingCalls;
  const std::optional matrix = ReadAlignment(call, request.source, request.parameters.front());
  // The matrix is checked whole, before its rotation may be dropped. A bad rotation entry is
  // therefore refused even when only the translation is wanted.
  if (!matrix || siblingCalls.failed() || !CheckUnusedFixtureParams(call, request) ||
      !CheckIsNumeric(call, *matrix))
    return std::nullopt;
  RigidPose pose = PoseFromMatrix4x4(*matrix, /*orthonormalize=*/true);
  if (request.translationOnly)
    pose.rotation = kIdentityRotation;
  return pose;
}

}  // namespace

QVL_ID PatternModelImage(const LocationRequest& request) {
  constexpr QVL_ID kNoObject = -1;
  const double value = request.parameters.front();
  // The range is tested before the cast, since converting a double that does not fit is undefined.
  // NaN fails the comparison. So 12.0 gives 12, while 12.5 and infinity give -1.
  return std::abs(value) < kLargestExactInteger && value == std::floor(value) ? static_cast<QVL_ID>(value)
                                                                              : kNoObject;
}

bool CheckPatternModelImage(core::Call* call, const LocationRequest& request) {
  const QVL_ID image = PatternModelImage(request);
  // Q_NULL passes without being resolved: the model's position then needs no calibrated image.
  return image == Q_NULL || ResolveCalibrationContext(image).context != nullptr ||
         Refuse(
             call, ErrorCode::InvalidParameter,
             u"When using QcalFixture() with Q_MODEL_PAT and Param1 is the identifier of an image buffer, the image must be calibrated.");
}

std::optional<FixtureLocation> ComputeFixtureLocation(core::Call* call, const LocationRequest& request,
                                                      LocationUse use) {
  // Opened before the reading starts, so that it covers the calls to sibling modules. The readers
  // do not test each answer, and a failed call may leave a plausible zero in the location.
  const core::CallScope siblingCalls;
  std::optional location = ReadLocation(call, request, use);
  if (!location || siblingCalls.failed() || !CheckUnusedFixtureParams(call, request))
    return std::nullopt;
  // Cleared before the numeric check, so an unusable angle does no harm when only the position is
  // wanted.
  if (request.translationOnly)
    location->angle = 0;
  if (!CheckIsNumeric(call, std::array{location->position.x, location->position.y, location->angle}))
    return std::nullopt;
  return location;
}

std::optional<RigidPose> GetFixturePose(core::Call* call, const LocationRequest& request) {
  // A position and one angle cannot hold a 3D alignment, hence the separate path.
  if (request.type == LocationType::Alignment)
    return GetAlignmentPose(call, request);
  const std::optional location = ComputeFixtureLocation(call, request, LocationUse::Move);
  if (!location)
    return std::nullopt;
  return PoseFromPositionAndAngle(location->position.x, location->position.y, location->angle);
}

}  // namespace qvl::cal
