/*
 * Describes how a sample is stored by one number, its bit depth plus flags for its kind, and
 * derives size and kind from that number by masking. VisitSampleType leads from the run-time type
 * to a C++ type, and Saturate converts a computed double to such a type.
 */
#pragma once

#include <qvl/qvl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace qvl::core {

enum class SampleType : int64_t {
  Binary = 1 + Q_UNSIGNED,  // a byte that holds 0 or 1
  UInt8 = 8 + Q_UNSIGNED,
  UInt16 = 16 + Q_UNSIGNED,
  UInt32 = 32 + Q_UNSIGNED,
  Int8 = 8 + Q_SIGNED,
  Int16 = 16 + Q_SIGNED,
  Int32 = 32 + Q_SIGNED,
  Float32 = 32 + Q_FLOAT,
  Float64 = 64 + Q_FLOAT,
};

// A plain cast would let through numbers that name no type; this gives nothing for them.
constexpr std::optional<SampleType> ToSampleType(int64_t value) {
  using enum SampleType;
  for (const SampleType type : {Binary, UInt8, UInt16, UInt32, Int8, Int16, Int32, Float32, Float64}) {
    if (value == static_cast<int64_t>(type))
      return type;
  }
  return std::nullopt;
}

constexpr int64_t BitDepth(SampleType type) { return static_cast<int64_t>(type) & ~int64_t{Q_FLOAT}; }
// Rounds up to whole bytes, so Binary with its one bit still takes (1 + 7) / 8 = 1.
constexpr int64_t BytesPerSample(SampleType type) { return (BitDepth(type) + 7) / 8; }
constexpr bool IsFloat(SampleType type) { return (static_cast<int64_t>(type) & Q_FLOAT) == Q_FLOAT; }
constexpr bool IsUnsigned(SampleType type) { return (static_cast<int64_t>(type) & Q_SIGNED) == 0; }

// Calls `visit` with a value of the C++ type that stores such a sample:
//
//   VisitSampleType(image.type, [&]<class Sample>(Sample) { ... image.Row<Sample>(y) ... });
template <class Visitor>
decltype(auto) VisitSampleType(SampleType type, Visitor&& visit) {
  switch (type) {
    case SampleType::Binary:
    // Leaves the switch for the final return, so every path returns a value. All calls of the
    // visitor must return the same type.
    case SampleType::UInt8: break;
    case SampleType::UInt16: return visit(uint16_t{});
    case SampleType::UInt32: return visit(uint32_t{});
    case SampleType::Int8: return visit(int8_t{});
    case SampleType::Int16: return visit(int16_t{});
    case SampleType::Int32: return visit(int32_t{});
    case SampleType::Float32: return visit(float{});
    case SampleType::Float64: return visit(double{});
  }
  return visit(uint8_t{});
}

// The nearest value that the type holds. For an integer type NaN becomes 0.
template <class Sample>
Sample Saturate(double value) {
  using Limits = std::numeric_limits<Sample>;
  if constexpr (std::is_integral_v<Sample>) {
    if (std::isnan(value))
      return 0;
    // Clamping comes before the cast, which is undefined for values out of range. Halves round
    // upwards: 2.5 becomes 3, -2.5 becomes -2, and 300 becomes 255 as uint8_t.
    return static_cast<Sample>(std::floor(std::clamp<double>(value, Limits::min(), Limits::max()) + 0.5));
  } else {
    // Infinity is kept, while a finite 1e300 becomes the largest float.
    return static_cast<Sample>(
        std::isinf(value) ? value : std::clamp<double>(value, Limits::lowest(), Limits::max()));
  }
}

}  // namespace qvl::core
