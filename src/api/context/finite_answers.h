// Every conversion and every inquiry answers numbers. A value that comes out infinite or NaN (an overflow, or
// a calibration or an input that leaves nothing to find) answers nothing: its point, result or inquiry gets
// kUnconvertible instead, as a model gives to the points that it refuses. A model's point loops apply this
// as they write, while the values are still at hand; the other conversions apply it to what they wrote.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "api/context/types.h"

namespace qvl::cal {

// One output array of a point list: element i * stride belongs to point i. A null array is not written.
struct StridedOutput {
  double* values = nullptr;
  int64_t stride = 1;
};

// Gives every written output of a point kUnconvertible when one of them is not finite, and returns the
// number of points so marked. The points that were already kUnconvertible are not counted again.
int64_t MarkUnconvertiblePoints(int64_t count, const std::array<StridedOutput, 3>& outputs);

// Whether both are numbers: v - v is 0 for a number and NaN for an infinity or a NaN. Cheaper than two
// isfinite tests in a point loop.
inline bool AreFinite(double x, double y) { return (x - x) + (y - y) == 0; }

inline double FiniteOrUnconvertible(double value) { return std::isfinite(value) ? value : kUnconvertible; }

inline std::optional<double> FiniteOrNothing(std::optional<double> value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

}  // namespace qvl::cal
