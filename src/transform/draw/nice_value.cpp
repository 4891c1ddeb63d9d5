/*
 * Rounds numbers to the series of 1, 2 and 5 times powers of ten by splitting their logarithm into
 * a whole part, which gives the exponent, and a fraction, which selects the mantissa. MaximumUnit
 * builds on this by rounding a range down and then stepping through the series.
 */
#include "transform/draw/nice_value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvl::cal {
namespace {

// Logarithms to the base ten: of the mantissas, and of the geometric means between them.
constexpr double kLog2 = 0.3010299956639812;
constexpr double kLog5 = 0.6989700043360189;
constexpr double kBetween1And2 = 0.1505149978319906;
constexpr double kBetween2And5 = 0.5;
constexpr double kBetween5And10 = 0.8494850021680094;

// The fraction lies from 0 up to 1, also for small numbers: 0.05 gives whole -2 and a fraction
// near 0.699.
struct Logarithm {
  int64_t whole;
  double fraction;
};

Logarithm LogarithmOf(double number) {
  using Limits = std::numeric_limits<double>;
  // Clamping keeps the logarithm finite for zero, negative, infinite and NaN input.
  const double logarithm = std::log10(std::fmin(std::fmax(number, Limits::min()), Limits::max()));
  const double whole = std::floor(logarithm);
  return {static_cast<int64_t>(whole), logarithm - whole};
}

// The limits are the largest fractions that give the mantissas 1, 2 and 5.
NiceValue Choose(Logarithm logarithm, double limit1, double limit2, double limit5) {
  const auto [whole, fraction] = logarithm;
  // Past the last limit the value moves to the next power of ten. For 7, with a fraction near
  // 0.845, rounding up gives 10, but the nearest value is 5.
  if (fraction > limit5)
    return {.exponent = whole + 1, .mantissa = 1};
  return {.exponent = whole, .mantissa = fraction <= limit1 ? 1 : fraction <= limit2 ? 2 : 5};
}

}  // namespace

double NiceValueToDouble(NiceValue value) {
  return static_cast<double>(value.mantissa) * std::pow(10.0, static_cast<double>(value.exponent));
}

NiceValue RoundUpNice(double number) { return Choose(LogarithmOf(number), 0, kLog2, kLog5); }

NiceValue RoundDownNice(double number) {
  const auto [whole, fraction] = LogarithmOf(number);
  return {.exponent = whole, .mantissa = fraction < kLog2 ? 1 : fraction < kLog5 ? 2 : 5};
}

NiceValue NearestNiceClamped(double number, NiceValue low, NiceValue high) {
  // `low` must not exceed `high`. The exponent is compared before the mantissa, which matches the
  // numeric order.
  return std::clamp(Choose(LogarithmOf(number), kBetween1And2, kBetween2And5, kBetween5And10), low, high);
}

NiceValue StepDownNice(NiceValue value) {
  if (value.mantissa == 1)
    return {.exponent = value.exponent - 1, .mantissa = 5};
  return {.exponent = value.exponent, .mantissa = value.mantissa == 5 ? 2 : 1};
}

// Two steps below the largest value that has two multiples in the range.
NiceValue MaximumUnit(double low, double high) {
  // Needs `low` below `high`. For [3, 17] the search starts at 10, which has one multiple there; 5
  // has three, so the result is 1, two steps down.
  const auto multiplesOf = [&](double unit) { return std::floor(high / unit) - std::ceil(low / unit) + 1; };
  NiceValue unit = RoundDownNice(high - low);
  while (multiplesOf(NiceValueToDouble(unit)) < 2)
    unit = StepDownNice(unit);
  return StepDownNiceTwice(unit);
}

}  // namespace qvl::cal
