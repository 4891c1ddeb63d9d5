#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "numeric/rotation.h"

namespace qvl::cal {

// The forms in which a coordinate system is set or inquired.
enum class TransformationType : int64_t {
  HomogeneousMatrix = 0,
  Translation = 1,
  AxisAngle = 2,
  Quaternion = 3,
  EulerYXZ = 4,
  RotationMatrix = 5,
  Identity = 6,
  RotationX = 7,
  RotationY = 8,
  RotationZ = 9,
  EulerXYZ = 10,
  EulerXZY = 11,
  EulerYZX = 12,
  EulerZXY = 13,
  EulerZYX = 14,
  PlanePreservation = 15,
};

inline constexpr int64_t kTransformationTypeCount = 16;

// The type must be one of the enumerators.
std::unique_ptr<CRotationRepresentation> CreateRotationRepresentation(TransformationType type);

}  // namespace qvl::cal
