#pragma once

#include <compare>
#include <cstdint>

namespace qvl::cal {

// A value of the series ... 0.5, 1, 2, 5, 10, 20 ...
struct NiceValue {
  int64_t exponent = 0;  // of ten
  int64_t mantissa = 1;  // 1, 2 or 5

  // NOLINTNEXTLINE(modernize-use-nullptr): the check takes the 0 in the generated comparison for a pointer.
  friend auto operator<=>(const NiceValue&, const NiceValue&) = default;
};

double NiceValueToDouble(NiceValue value);

// For positive numbers. Nearness is measured on a logarithmic scale.
NiceValue RoundUpNice(double number);
NiceValue RoundDownNice(double number);
NiceValue NearestNiceClamped(double number, NiceValue low, NiceValue high);

NiceValue StepDownNice(NiceValue value);
inline NiceValue StepDownNiceTwice(NiceValue value) { return StepDownNice(StepDownNice(value)); }

// How many of these minor units make a major unit, which is then of the series too.
constexpr int64_t SubdivisionOf(NiceValue value) { return value.mantissa == 5 ? 4 : 5; }

// The largest minor unit worth offering for an axis that shows [low, high].
NiceValue MaximumUnit(double low, double high);

}  // namespace qvl::cal
