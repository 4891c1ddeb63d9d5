#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qvl::cal {

constexpr double Square(double value) { return value * value; }

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2.
inline double RoundHalfUp(double value) { return std::floor(value + 0.5); }

// sqrt(a^2 + b^2) without overflow or underflow in the squares.
inline double SafeHypot(double a, double b) {
  if (std::abs(a) > std::abs(b))
    return std::abs(a) * std::sqrt(1 + Square(b / a));
  return b == 0 ? std::abs(a) : std::abs(b) * std::sqrt(1 + Square(a / b));
}

// Unlike a != b, this never counts a NaN as a difference.
constexpr bool ValuesDiffer(double a, double b) { return a < b || a > b; }

// The tolerance is relative to the larger magnitude, so nothing but 0 is near 0.
inline bool ValuesNearlyEqual(double a, double b, double tolerance) {
  return !ValuesDiffer(a, b) || std::max(std::abs(a), std::abs(b)) * tolerance > std::abs(a - b);
}

struct IndexRange {
  int64_t start = 0;
  int64_t length = 0;

  friend constexpr bool operator==(const IndexRange&, const IndexRange&) = default;
};

// Part `partIndex` of `total` items dealt into `partCount` runs; the first runs take the remainder.
constexpr IndexRange EvenSplit(int64_t partCount, int64_t total, int64_t partIndex) {
  const int64_t base = total / partCount;
  const int64_t rest = total % partCount;
  return {partIndex * base + std::min(partIndex, rest), partIndex < rest ? base + 1 : base};
}

}  // namespace qvl::cal
