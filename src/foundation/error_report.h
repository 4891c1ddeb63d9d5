#pragma once

#include <optional>
#include <string_view>

#include "platform/core/errors.h"

namespace qvl::cal {

using core::ErrorCode;

// Reports an error and returns false, so that a check reads `return Refuse(...)`.
inline bool Refuse(core::Call* call, ErrorCode code, std::u16string_view message,
                   std::u16string_view hint = {}) {
  core::ReportError(call, code, message, hint);
  return false;
}

// The same for a function that returns an optional.
inline std::nullopt_t RefuseValue(core::Call* call, ErrorCode code, std::u16string_view message) {
  core::ReportError(call, code, message);
  return std::nullopt;
}

}  // namespace qvl::cal
