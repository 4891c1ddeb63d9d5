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

// For the few operations that answer a lack of memory for their working buffers with a report, where
// elsewhere it ends the process.
inline void ReportNoTemporaryBuffer() {
  core::ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to do operation.",
                    u"Cannot allocate temporary buffer in host memory.");
}

}  // namespace qvl::cal
