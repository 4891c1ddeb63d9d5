/*
 * Converts between rigid poses and simpler forms, a translation with an angle about Z or a bare
 * tool position, and writes such placements into a block's stored poses.
 */
#include "api/context/coordinate_system_block.h"

#include "numeric/angle.h"
#include "numeric/rotation.h"
#include "numeric/vector.h"

namespace qvl::cal {

using enum CoordinateSystemValue;

RigidPose RelativeDescriptorPose(const CoordinateSystemBlock& first, const CoordinateSystemBlock& second) {
  return ComposePoses(second.Pose(Relative), first.Pose(Relative));
}

bool IsFinite(const RigidPose& pose) { return IsFinite(pose.translation) && AreAllFinite(pose.rotation); }

RigidPose SetPoseFromTranslationAndAngle(const TranslationAndAngle& placement) {
  return {RotationAboutZ(DegreesToRadians(placement.angle)), placement.translation};
}

TranslationAndAngle GetPoseTranslationAndAngle(const RigidPose& pose) {
  const AxisAngle turn = QuaternionToAxisAngle(QuaternionFromMatrix(pose.rotation));
  // An axis that points down means a turn the other way: 90 degrees about -Z reads as 270.
  return {pose.translation, turn.axis.z < 0 ? ReverseAngle(turn.degrees) : turn.degrees};
}

Point3d GetPoseTranslation(const CoordinateSystemBlock& block) { return block.Pose(Tool).translation; }

void SetPoseToTranslation(CoordinateSystemBlock& block, Point3d translation) {
  // The identity replaces any rotation that the tool had.
  block.SetPose(Tool, {kIdentityRotation, translation});
}

void SetRelativeSystemFromTranslationAndAngle(CoordinateSystemBlock& block,
                                              const TranslationAndAngle& placement) {
  block.SetPose(Relative, SetPoseFromTranslationAndAngle(placement));
}

}  // namespace qvl::cal
