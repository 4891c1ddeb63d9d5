#include "grid/fiducial/fiducial_text.h"

#include <cmath>
#include <string_view>

#include "foundation/error_report.h"

namespace qvl::cal::grid {
namespace {

// The bits of the header, which is the number that the first two digits make.
constexpr int64_t kVersionBits = 7;
constexpr int64_t kTwoSpacings = 8;
constexpr int64_t kLongMantissas = 16;
constexpr int64_t kShortOffsets = 32;
constexpr int64_t kLongOffsets = 64;

constexpr int64_t kHeaderDigits = 2;
constexpr int64_t kFewestDigits = 5;  // header, unit, exponent and one mantissa
constexpr int64_t kExponentBias = 5;

// The digits that a text begins with, as a sequence of fields.
class DigitFields {
 public:
  explicit DigitFields(std::u16string_view text)
      : digits_(text.substr(0, text.find_first_not_of(u"0123456789"))) {}

  int64_t Remaining() const { return std::ssize(digits_); }

  int64_t Take(int64_t count) {
    int64_t value = 0;
    for (const char16_t digit : digits_.substr(0, count))
      value = 10 * value + (digit - u'0');
    digits_.remove_prefix(count);
    return value;
  }

 private:
  std::u16string_view digits_;
};

int64_t PowerOfTen(int64_t exponent) { return exponent > 0 ? 10 * PowerOfTen(exponent - 1) : 1; }

// The mantissa's first digit is its units: the mantissa times the double nearest to the power of ten, which
// for a negative power may lie an ulp from the decimal (3 and -1 give 0.30000000000000004).
double TakeSpacing(DigitFields& fields, int64_t digits, int64_t exponent) {
  const int64_t shift = exponent - (digits - 1);  // from -7 to 4
  return static_cast<double>(fields.Take(digits)) * std::pow(10.0, static_cast<double>(shift));
}

// Biased by half of the field's range. No digits give 0.
int64_t TakeOffset(DigitFields& fields, int64_t digits) {
  return fields.Take(digits) - PowerOfTen(digits) / 2;
}

const char16_t* MessageOf(FiducialStatus status) {
  switch (status) {
    case FiducialStatus::TooFewDigits:
      return u"The string encoded in the grid fiducial must begin with digits.";
    case FiducialStatus::UnknownVersion: return u"The encoding version of the grid fiducial is unknown.";
    case FiducialStatus::InvalidHeader: return u"The string encoded in the grid fiducial is invalid.";
    case FiducialStatus::TooShortForHeader: return u"The string encoded in the grid fiducial is too short.";
    default: return u"Grid fiducial not found.";
  }
}

}  // namespace

FiducialStatus ParseGridFiducialText(GridFiducialContent& content) {
  DigitFields fields(content.text);
  if (fields.Remaining() < kFewestDigits)
    return FiducialStatus::TooFewDigits;

  const int64_t header = fields.Take(kHeaderDigits);
  const auto has = [header](int64_t bits) { return (header & bits) != 0; };
  if (has(kVersionBits))
    return FiducialStatus::UnknownVersion;
  if (has(kShortOffsets) && has(kLongOffsets))
    return FiducialStatus::InvalidHeader;

  const int64_t unitIndex = fields.Take(1);
  const int64_t exponent = fields.Take(1) - kExponentBias;
  const int64_t spacingCount = has(kTwoSpacings) ? 2 : 1;
  const int64_t mantissaDigits = has(kLongMantissas) ? 3 : 1;
  const int64_t offsetDigits = has(kLongOffsets) ? 3 : has(kShortOffsets) ? 2 : 0;
  if (fields.Remaining() < spacingCount * mantissaDigits + 2 * offsetDigits)
    return FiducialStatus::TooShortForHeader;

  content.unitIndex = static_cast<int32_t>(unitIndex);
  content.columnSpacing = TakeSpacing(fields, mantissaDigits, exponent);
  content.rowSpacing =
      has(kTwoSpacings) ? TakeSpacing(fields, mantissaDigits, exponent) : content.columnSpacing;
  content.columnOffset = TakeOffset(fields, offsetDigits);
  content.rowOffset = TakeOffset(fields, offsetDigits);
  return FiducialStatus::Read;
}

void ReportGridFiducialError(FiducialStatus status) {
  if (status != FiducialStatus::Read)
    core::ReportError(nullptr, ErrorCode::CalibrationError, MessageOf(status));
}

}  // namespace qvl::cal::grid
