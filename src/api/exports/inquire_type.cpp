/*
 * Splits a combined inquiry type into parameter, data type and default flag, and turns the
 * resulting doubles into what the caller asked for. Values written to the user variable wrap to
 * the width of their type, while the returned value saturates.
 */
#include "api/exports/inquire_type.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qvl::cal {
namespace {

// Bits 36 to 39.
constexpr int64_t kDataTypeMask = 0xF000000000;
// This is 2^63 - 2048, a little below the end of the range, so the cast in Truncate is never
// reached near it.
constexpr double kSaturationLimit = 9223372036854773760.0;

// A value that no 64-bit integer can hold gives the lowest one.
int64_t Truncate(double value) {
  // A NaN fails the comparison and also gives the lowest integer.
  return std::abs(value) < 0x1p63 ? static_cast<int64_t>(value) : std::numeric_limits<int64_t>::min();
}

template <class T>
void WriteAs(std::span<const double> values, void* userVariable) {
  auto* destination = static_cast<std::byte*>(userVariable);
  for (const double value : values) {
    // Goes through 64 bits because casting an out-of-range double straight to a narrow integer is
    // undefined: 300.7 as int8_t becomes 300, then 44.
    const T converted = std::is_integral_v<T> ? static_cast<T>(Truncate(value)) : static_cast<T>(value);
    // Copies bytes, so the user variable need not be aligned for T.
    std::memcpy(destination, &converted, sizeof converted);
    destination += sizeof converted;
  }
}

}  // namespace

InquireType::InquireType(int64_t combined)
    : parameter(combined & ~(kDataTypeMask | Q_DEFAULT)),
      dataType(combined & kDataTypeMask),
      wantsDefault((combined & Q_DEFAULT) != 0) {}

bool InquireType::HasKnownDataType() const { return dataType <= Q_AS_ID || dataType == Q_AS_INT64; }

bool InquireType::IsText() const {
  const int64_t wide = parameter & ~Q_NARROW_TEXT;
  return IsName() || wide == Q_RECORD_UNIT_NAME || wide == Q_RECORD_FIDUCIAL_TEXT;
}

void ConvertInquireResult(std::span<const double> values, int64_t dataType, void* userVariable) {
  switch (dataType) {
    case Q_AS_INT8: return WriteAs<int8_t>(values, userVariable);
    case Q_AS_INT16: return WriteAs<int16_t>(values, userVariable);
    case Q_AS_INT32: return WriteAs<int32_t>(values, userVariable);
    case Q_AS_FLOAT: return WriteAs<float>(values, userVariable);
    case Q_AS_ID:
    case Q_AS_INT64: return WriteAs<int64_t>(values, userVariable);
    default: return WriteAs<double>(values, userVariable);
  }
}

int64_t SaturateToInteger(double value) {
  if (value >= kSaturationLimit)
    return std::numeric_limits<int64_t>::max();
  return value <= -kSaturationLimit ? std::numeric_limits<int64_t>::min() : Truncate(value);
}

}  // namespace qvl::cal
