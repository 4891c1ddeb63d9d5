// The numbers that a calibration may be built on. Geometry squares its lengths and their reciprocals, so
// finite is not enough; and DBL_MAX, the result of a failed conversion, must not pass for a position.
#pragma once

#include <cmath>

#include "foundation/point.h"

namespace qvl::cal {

inline constexpr double kLargestMeasure = 1e150;

inline bool IsMeasure(double value) { return std::abs(value) <= kLargestMeasure; }
inline bool IsScale(double value) { return IsMeasure(value) && std::abs(value) >= 1 / kLargestMeasure; }

inline bool HoldsMeasures(Point2d a) { return IsMeasure(a.x) && IsMeasure(a.y); }
inline bool HoldsMeasures(Point3d a) { return IsMeasure(a.x) && IsMeasure(a.y) && IsMeasure(a.z); }

}  // namespace qvl::cal
