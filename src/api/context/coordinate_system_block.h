#pragma once

#include <array>
#include <cstdint>

#include "api/context/types.h"
#include "numeric/pose.h"

namespace qvl::cal {

// The systems that have a pose of their own, in slot order.
inline constexpr std::array kStoredSystems = {CoordinateSystemValue::Relative, CoordinateSystemValue::Tool,
                                              CoordinateSystemValue::Camera,
                                              CoordinateSystemValue::RobotBase};

constexpr bool IsStoredSystem(CoordinateSystemValue system) {
  return static_cast<uint64_t>(system) < kStoredSystems.size();
}

// The bit of a stored system in definedSystems.
constexpr uint64_t SystemBit(CoordinateSystemValue system) { return uint64_t{1} << static_cast<int>(system); }

struct PosePair {
  RigidPose pose;
  RigidPose inverse;

  static PosePair Of(const RigidPose& pose) { return {pose, InvertedPoseCopy(pose)}; }
};

inline void ResetPosePair(PosePair& pair) { pair = {}; }

// The poses of the four stored systems. A system's pose maps its own coordinates to absolute ones.
struct CoordinateSystemBlock {
  static constexpr uint64_t kInitialSystems =
      SystemBit(CoordinateSystemValue::Relative) | SystemBit(CoordinateSystemValue::Tool);

  std::array<PosePair, kStoredSystems.size()> systems{};
  uint64_t definedSystems = 0;

  // Any code may be asked about. The absolute system is always defined.
  bool IsDefined(CoordinateSystemValue system) const {
    return system == CoordinateSystemValue::Absolute ||
           (IsStoredSystem(system) && (definedSystems & SystemBit(system)) != 0);
  }

  // A system that is not stored, such as the absolute one, has the identity.
  const RigidPose& Pose(CoordinateSystemValue system) const { return Pair(system).pose; }
  const RigidPose& InversePose(CoordinateSystemValue system) const { return Pair(system).inverse; }

  // These take stored systems only. SetPose writes the inverse too, and leaves definedSystems alone.
  void SetPose(CoordinateSystemValue system, const RigidPose& pose) { Slot(system) = PosePair::Of(pose); }
  void ResetPose(CoordinateSystemValue system) { ResetPosePair(Slot(system)); }
  void Define(CoordinateSystemValue system) { definedSystems |= SystemBit(system); }
  PosePair& Slot(CoordinateSystemValue system) { return systems.at(static_cast<size_t>(system)); }

 private:
  static constexpr PosePair kIdentityPair{};

  const PosePair& Pair(CoordinateSystemValue system) const {
    return IsStoredSystem(system) ? systems[static_cast<size_t>(system)] : kIdentityPair;
  }
};

// The relative pose of `second`, followed by that of `first`.
RigidPose RelativeDescriptorPose(const CoordinateSystemBlock& first, const CoordinateSystemBlock& second);

bool IsFinite(const RigidPose& pose);

// A translation and a rotation about +Z, in degrees.
struct TranslationAndAngle {
  Point3d translation;
  double angle = 0;
};

RigidPose SetPoseFromTranslationAndAngle(const TranslationAndAngle& placement);

// The angle, in [0, 360), is that of the whole rotation, whatever its axis.
TranslationAndAngle GetPoseTranslationAndAngle(const RigidPose& pose);

// Get and set the tool system as a pure translation.
Point3d GetPoseTranslation(const CoordinateSystemBlock& block);
void SetPoseToTranslation(CoordinateSystemBlock& block, Point3d translation);

void SetRelativeSystemFromTranslationAndAngle(CoordinateSystemBlock& block,
                                              const TranslationAndAngle& placement);

// The same angle measured the other way round: 360 - degrees, but 0 stays 0.
constexpr double ReverseAngle(double degrees) { return degrees == 0 ? 0 : 360 - degrees; }

}  // namespace qvl::cal
