/*
 * Moves a relative coordinate system onto a located object, or stores a location as the offset for
 * later moves. A move chains the offset, the location and the source's relative system into one
 * absolute pose, then stores it in the destination, which first receives the default calibration
 * if it has none.
 */
#include "api/operations/fixturing.h"

#include "api/operations/coordinate_systems.h"
#include "foundation/object_kinds.h"

namespace qvl::cal {
namespace {

std::optional<RigidPose> GetSourceSystemPose(core::Call* call, QVL_ID source) {
  using enum ObjectKinds;
  if (Includes(ReconstructionContext | ReconstructionResult | ReconstructionAlignment, KindOfObject(source)))
    return GetReconstructionPose(call, source);
  const ResolvedCalibration object = ResolveCalibrationContext(source);
  // Without a calibration the source counts as lying on the absolute system, so the location is
  // used as it is.
  return object.context != nullptr ? object.DescriptorInUse().Pose(CoordinateSystemValue::Relative)
                                   : RigidPose();
}

// The pose is tried on a copy first, so that a refusal leaves the object without a calibration.
bool AttachDefaultCalibration(core::Call* call, QVL_ID destination, const RigidPose& intendedPose) {
  CCalibrationContext& uniform = EnsureDefaultCalibration();
  ImageCalibrationDescriptor trial = uniform.descriptor;
  const ResolvedCalibration object = {
      .context = &uniform, .descriptor = &trial, .objectType = core::GetObjectType(destination)};
  if (!FollowRelativeSystem(call, object, intendedPose))
    return false;
  AssociateContext(uniform, Q_DEFAULT_UNIFORM_CALIBRATION, destination);
  return true;
}

bool SetDestinationRelativePose(core::Call* call, QVL_ID destination, const RigidPose& pose) {
  if (KindOfObject(destination) == ObjectKinds::ReconstructionResult)
    return SetReconstructionPose(call, destination, pose);
  if (ResolveCalibrationContext(destination).context == nullptr &&
      !AttachDefaultCalibration(call, destination, pose))
    return false;
  // Resolved anew, because the destination may have received its calibration just above.
  return StoreRelativePose(call, ResolveCalibrationContext(destination), pose);
}

void SetFixturingOffset(CFixturingOffset& offset, const FixtureLocation& location) {
  offset.positionX = location.position.x;
  offset.positionY = location.position.y;
  offset.positionAngle = location.angle;
  // The pose is derived from the three fields, so it is updated after them; MoveRelativeSystem
  // reads only the pose.
  UpdateFixturingOffsetPose(offset);
}

}  // namespace

bool MoveRelativeSystem(core::Call* call, QVL_ID destination, const CFixturingOffset* offset,
                        const LocationRequest& request) {
  const std::optional location = GetFixturePose(call, request);
  const std::optional sourceSystem = location ? GetSourceSystemPose(call, request.source) : std::nullopt;
  if (!sourceSystem)
    return false;
  // An unrotated source system at x = 100 and a location at x = 20 give x = 120.
  RigidPose pose = ComposePoses(*location, *sourceSystem);
  // Applied first, the offset is measured along the located object's axes and turns with it. An
  // offset pose of x = -5 makes the 120 above 115 when nothing is rotated.
  if (offset != nullptr)
    pose = ComposePoses(offset->pose, pose);
  return SetDestinationRelativePose(call, destination, pose);
}

bool LearnFixturingOffset(core::Call* call, CFixturingOffset& offset, const LocationRequest& request) {
  const std::optional location = ComputeFixtureLocation(call, request, LocationUse::Learn);
  if (location)
    SetFixturingOffset(offset, *location);
  return location.has_value();
}

}  // namespace qvl::cal
