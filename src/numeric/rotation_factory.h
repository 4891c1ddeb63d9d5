#pragma once

#include <cstdint>
#include <memory>

#include <qvl/qvlcal.h>

#include "numeric/rotation.h"

namespace qvl::cal {

// The forms in which a coordinate system is set or inquired.
enum class TransformationType : int64_t {
  HomogeneousMatrix = Q_POSE_MATRIX_4X4,
  Translation = Q_POSE_TRANSLATION,
  AxisAngle = Q_POSE_AXIS_ANGLE,
  Quaternion = Q_POSE_QUATERNION,
  EulerYXZ = Q_POSE_EULER_YXZ,
  RotationMatrix = Q_POSE_MATRIX_3X3,
  Identity = Q_IDENTITY,
  RotationX = Q_POSE_ABOUT_X,
  RotationY = Q_POSE_ABOUT_Y,
  RotationZ = Q_POSE_ABOUT_Z,
  EulerXYZ = Q_POSE_EULER_XYZ,
  EulerXZY = Q_POSE_EULER_XZY,
  EulerYZX = Q_POSE_EULER_YZX,
  EulerZXY = Q_POSE_EULER_ZXY,
  EulerZYX = Q_POSE_EULER_ZYX,
  PlanePreservation = Q_POSE_KEEPS_PLANE,
};

inline constexpr int64_t kTransformationTypeCount = 16;

// The type must be one of the enumerators.
std::unique_ptr<CRotationRepresentation> CreateRotationRepresentation(TransformationType type);

}  // namespace qvl::cal
