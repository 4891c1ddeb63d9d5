// Reading and moving coordinate systems. Whatever fails here has reported why, and has changed nothing.
#pragma once

#include <optional>

#include "api/context/resolve.h"
#include "platform/core/errors.h"

namespace qvl::cal {

// What the target's new pose is made of.
struct PoseChange {
  CoordinateSystemValue target = CoordinateSystemValue::Relative;
  CoordinateSystemValue reference = CoordinateSystemValue::Absolute;
  RigidPose pose;                     // in the reference system
  bool moves = false;                 // whether the pose is a motion of the target, or its new place
  bool keepsPlanarTransform = false;  // Q_DO_NOT_MODIFY_CORRECTED_INFO
};

// Of a context, or of an object that has one. The target is a stored system.

// A change must pass the first, which does not look at its pose, before it is given to the second.
bool CanSetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                   const PoseChange& change);
bool SetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                const PoseChange& change);

// The pose that maps the target's coordinates to the reference's.
std::optional<RigidPose> GetContextCoordinateSystem(core::Call* call, const ResolvedCalibration& object,
                                                    CoordinateSystemValue target,
                                                    CoordinateSystemValue reference);

// Brings the planar calibration of an image or a result in line with a new pose of its relative system, which
// it can only do while that stays in its plane. The caller then stores the pose.
bool FollowRelativeSystem(core::Call* call, const ResolvedCalibration& object, const RigidPose& pose);

// Makes `pose` that of the relative system. Only a set of the system itself also marks it defined; placing
// the relative origin leaves the mark as it was.
bool StoreRelativePose(core::Call* call, const ResolvedCalibration& object, const RigidPose& pose,
                       bool keepsPlanarTransform = false, bool defines = false);

// The placement is in the absolute system for the first, and in the current relative one for the second.
bool AssignRelativeOrigin(core::Call* call, const ResolvedCalibration& object,
                          const TranslationAndAngle& placement, bool keepsPlanarTransform = false);
bool MoveRelativeOrigin(core::Call* call, const ResolvedCalibration& object,
                        const TranslationAndAngle& placement, bool keepsPlanarTransform = false);

// Of an object of the 3D-reconstruction module, which has one system of its own beside the absolute one.

std::optional<RigidPose> GetReconstructionPose(core::Call* call, QVL_ID object);
bool SetReconstructionPose(core::Call* call, QVL_ID object, const RigidPose& pose);

bool Set3dReconstructionCoordinateSystem(core::Call* call, QVL_ID object, const PoseChange& change);
std::optional<RigidPose> Get3dReconstructionCoordinateSystem(core::Call* call, QVL_ID object,
                                                             CoordinateSystemValue target,
                                                             CoordinateSystemValue reference);

}  // namespace qvl::cal
