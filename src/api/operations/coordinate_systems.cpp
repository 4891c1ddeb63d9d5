/*
 * Reads and changes the poses of coordinate systems: those stored with a calibration, and the
 * single one that an object of the 3D-reconstruction module owns. A set on a calibration is first
 * checked by CanSetContextCoordinateSystem, then turned by ChangedPose into a pose in the absolute
 * system and stored. A change to the relative system of the descriptor in use ends in
 * StoreRelativePose, which brings the planar calibration along before it replaces the pose. Poses
 * compose from left to right: the first argument of ComposePoses is applied first.
 */
#include "api/operations/coordinate_systems.h"

#include "foundation/bindings/reconstruction_binding.h"
#include "foundation/error_report.h"
#include "foundation/object_kinds.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

bool RefuseUndefinedSystem(core::Call* call) {
  return Refuse(call, ErrorCode::InvalidParameter, u"An undefined coordinate system is used.");
}

// Null for an empty table; otherwise a pointer into the last record itself, so that a write
// through it changes the record.
CoordinateSystemBlock* SystemsOfLast(CalibrationPointRecordTable& records) {
  return records.empty() ? nullptr : &records.back().coordinateSystems;
}

// The systems that a call on the object reaches; null for those of a record that does not exist.
CoordinateSystemBlock* GetCoordinateSystemDescriptor(const ResolvedCalibration& object) {
  // The context's target setting counts only when the object brings no descriptor of its own.
  if (object.descriptor)
    return object.descriptor;
  CCalibrationContext& context = *object.context;
  using enum CoordinateSystemTargetSetting;
  switch (context.coordinateSystemTargetSetting) {
    case Context: break;
    case LastRecord: return SystemsOfLast(*context.activeRecords);
    case LastCalibrationRecord: return SystemsOfLast(context.calibrationRecords);
    case LastDisplacementRecord: return SystemsOfLast(context.displacementRecords);
  }
  return &context.descriptor;
}

// Gives the target's new pose in the absolute system. A new place is the given pose followed by
// that of the reference. For a motion, the target's pose is taken into the reference system, moved
// there and taken back. With the target at x = 10, an absolute reference and a shift of 5, a
// placement gives x = 5 and a motion x = 15. Whether the systems are defined is not looked at
// here.
RigidPose ChangedPose(const CoordinateSystemBlock& systems, const PoseChange& change) {
  if (!change.moves && change.reference == Absolute)
    return change.pose;
  RigidPose pose = ComposePoses(change.pose, systems.Pose(change.reference));
  // When the target is its own reference, its pose and the inverse would cancel out, so the motion
  // followed by the pose is already the answer.
  if (change.moves && change.reference != change.target)
    pose =
        ComposePoses(systems.Pose(change.target), ComposePoses(systems.InversePose(change.reference), pose));
  OrthonormalizeIfNeeded(pose);
  return pose;
}

void DefineSystem(CoordinateSystemBlock& systems, CoordinateSystemValue system, const RigidPose& pose) {
  systems.SetPose(system, pose);
  systems.Define(system);
}

}  // namespace

bool FollowRelativeSystem(core::Call* call, const ResolvedCalibration& object, const RigidPose& pose) {
  if (object.IsContext() || ApplyPoseToDescriptor(*object.descriptor, pose, !object.IsImage()))
    return true;
  return Refuse(
      call, ErrorCode::InvalidParameter,
      IsCalibratedResultType(object.objectType)
          ? u"Unable to change the orientation or the Z translation of the Q_RELATIVE_COORDINATE_SYSTEM "
            u"of a result."
          : u"Cannot change orientation or Z translation of the Q_RELATIVE_COORDINATE_SYSTEM of an image "
            u"that has a constant pixel size.");
}

bool CanSetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                   const PoseChange& change) {
  if (!object.context->model->Supports3d() && !change.keepsPlanarTransform) {
    return Refuse(call, ErrorCode::InvalidParameter,
                  u"If the calibration context does not support 3D (as with Q_LINEAR_INTERPOLATION), then "
                  u"QcalSetCoordinateSystem() is unavailable.");
  }
  const CoordinateSystemBlock* const systems = GetCoordinateSystemDescriptor(object);
  // A motion starts from the target's current pose, so the target must be defined too; a placement
  // may define it for the first time. A record that does not exist is refused like an undefined
  // system.
  return (systems && systems->IsDefined(change.reference) &&
          (!change.moves || systems->IsDefined(change.target))) ||
         RefuseUndefinedSystem(call);
}

bool SetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                const PoseChange& change) {
  CCalibrationContext& context = *object.context;
  // Dereferenced without a test, because CanSetContextCoordinateSystem has already refused a
  // setting that points to a record that does not exist.
  CoordinateSystemBlock& systems = *GetCoordinateSystemDescriptor(object);
  const RigidPose pose = ChangedPose(systems, change);
  ImageCalibrationDescriptor& descriptor = object.DescriptorInUse();
  // A block outside the descriptor in use is that of a record. Its relative system is stored like
  // any other, while the descriptor's goes through StoreRelativePose.
  const bool ofRecord = &systems != &descriptor.Block();
  if (!ofRecord && change.target == Relative)
    return StoreRelativePose(call, object, pose, change.keepsPlanarTransform, /*defines=*/true);

  DefineSystem(systems, change.target, pose);
  // The context's errors no longer count as valid once a system of a record has moved.
  if (ofRecord)
    context.errorValidityFlags = 0;
  else
    PropagateToolLink(context, descriptor, change.target);
  return true;
}

std::optional<RigidPose> GetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                                    CoordinateSystemValue target,
                                                    CoordinateSystemValue reference) {
  // Answered before the lookup, so it succeeds even when the setting points to a record that does
  // not exist.
  if (target == Absolute && reference == Absolute)
    return RigidPose{};
  const CoordinateSystemBlock* const systems = GetCoordinateSystemDescriptor(object);
  if (!systems || !systems->IsDefined(target) || !systems->IsDefined(reference)) {
    RefuseUndefinedSystem(call);
    return std::nullopt;
  }
  // Goes from the target to the absolute system, then into the reference. With unrotated systems
  // at x = 10 and x = 4, the target's origin lies at x = 6 in the reference.
  return ComposePoses(systems->Pose(target), systems->InversePose(reference));
}

bool StoreRelativePose(core::Call* call, const ResolvedCalibration& object, const RigidPose& pose,
                       bool keepsPlanarTransform, bool defines) {
  ImageCalibrationDescriptor& descriptor = object.DescriptorInUse();
  // The inverse of the old pose has to be read before SetPose replaces it below.
  const RelativeMove move = {descriptor.InversePose(Relative), pose, keepsPlanarTransform};
  // Comes before the pose is stored, so that a refusal leaves the relative system where it was. A
  // caller that keeps the planar transform skips this step and cannot be refused here.
  if (!keepsPlanarTransform && !FollowRelativeSystem(call, object, pose))
    return false;
  descriptor.SetPose(Relative, move.newPose);
  if (defines)
    descriptor.Define(Relative);
  MarkDescriptorChanged(*object.context, descriptor);
  if (object.IsImage())
    core::NotifyDescriptorMoved(object.objectId, &move);
  return true;
}

bool AssignRelativeOrigin(core::Call* call, const ResolvedCalibration& object,
                          const TranslationAndAngle& placement, bool keepsPlanarTransform) {
  return StoreRelativePose(call, object, SetPoseFromTranslationAndAngle(placement), keepsPlanarTransform);
}

bool MoveRelativeOrigin(core::Call* call, const ResolvedCalibration& object,
                        const TranslationAndAngle& placement, bool keepsPlanarTransform) {
  // The placement is applied first, so it is measured along the current relative axes. From an
  // unrotated origin at (10, 0), a placement of (2, 0) leads to (12, 0), where
  // AssignRelativeOrigin would give (2, 0).
  const RigidPose& current = object.DescriptorInUse().Pose(Relative);
  return StoreRelativePose(call, object, ComposePoses(SetPoseFromTranslationAndAngle(placement), current),
                           keepsPlanarTransform);
}

std::optional<RigidPose> GetReconstructionPose(core::Call* call, QVL_ID object) {
  const ReconstructionBinding* const binding = Require3dmapBinding(call);
  if (!binding)
    return std::nullopt;
  Matrix4x4 matrix = PoseToMatrix4x4({});
  binding->Q3dmapInternalGetCoordinateSystem(object, matrix.data());
  return PoseFromMatrix4x4(matrix, /*orthonormalize=*/true);
}

bool SetReconstructionPose(core::Call* call, QVL_ID object, const RigidPose& pose) {
  const ReconstructionBinding* const binding = Require3dmapBinding(call);
  // The temporary matrix lives until the end of the full expression, so its data outlasts the
  // call.
  if (binding)
    binding->Q3dmapInternalSetCoordinateSystem(object, PoseToMatrix4x4(pose).data());
  return binding != nullptr;
}

bool Set3dReconstructionCoordinateSystem(core::Call* call, QVL_ID object, const PoseChange& change) {
  const std::optional<RigidPose> current = GetReconstructionPose(call, object);
  if (!current)
    return false;
  // A local block lets ChangedPose serve here as well. The relative system need not be marked as
  // defined, since ChangedPose does not ask.
  CoordinateSystemBlock systems;
  systems.SetPose(Relative, *current);
  return SetReconstructionPose(call, object, ChangedPose(systems, change));
}

std::optional<RigidPose> Get3dReconstructionCoordinateSystem(core::Call* call, QVL_ID object,
                                                             CoordinateSystemValue target,
                                                             CoordinateSystemValue reference) {
  const std::optional<RigidPose> own = GetReconstructionPose(call, object);
  if (!own)
    return std::nullopt;
  if (target == reference)
    return RigidPose{};
  // With two systems that differ, one is the absolute. An own system at x = 5 gives 5 against the
  // absolute one, and the absolute one gives -5 against it.
  return reference == Absolute ? *own : InvertedPoseCopy(*own);
}

}  // namespace qvl::cal
