#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>
#include <span>

namespace qvl::cal {

// The three parts of a public inquiry type.
struct InquireType {
  explicit InquireType(int64_t combined);

  bool HasKnownDataType() const;
  bool HasFlags() const { return dataType != 0 || wantsDefault; }
  bool IsName() const { return (parameter & ~Q_NARROW_TEXT) == Q_CONTEXT_NAME; }
  bool IsText() const;

  int64_t parameter;
  int64_t dataType;  // a Q_AS_ value, or 0
  bool wantsDefault;
};

// Writes the values in a data type; one that is not known means double. Integers are truncated, then cut to
// their width.
void ConvertInquireResult(std::span<const double> values, int64_t dataType, void* userVariable);

// What an inquiry returns for a single value.
int64_t SaturateToInteger(double value);

}  // namespace qvl::cal
