#pragma once

#include <cmath>
#include <numbers>

#include "foundation/point.h"

namespace qvl::cal {

inline constexpr double kFullTurnDegrees = 360;
inline constexpr double kHalfTurnDegrees = 180;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kDegreesPerRadian = 57.29577951308232;

constexpr double DegreesToRadians(double degrees) { return degrees * kRadiansPerDegree; }
constexpr double RadiansToDegrees(double radians) { return radians * kDegreesPerRadian; }

// The same direction in [0, 360). NaN stays NaN.
inline double NormalizeAngle360(double degrees) {
  const double remainder = std::fmod(degrees, kFullTurnDegrees);
  const double wrapped = remainder <= 0 ? remainder + kFullTurnDegrees : remainder;
  // A full turn comes from a zero of either sign, and by rounding from a tiny negative angle.
  return wrapped == kFullTurnDegrees ? 0 : wrapped;
}

// The angle from the x axis towards the y axis, in (-180, 180]; 0 for the zero vector.
inline double Atan2Degrees(Point2d direction) {
  return RadiansToDegrees(std::atan2(direction.y, direction.x));
}

inline double AtanDegrees(double slope) { return std::atan(slope) * kHalfTurnDegrees * std::numbers::inv_pi; }

}  // namespace qvl::cal
