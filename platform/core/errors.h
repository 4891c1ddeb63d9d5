// Errors are kept per thread, against the call in progress. When the outermost call ends, its reports go to
// the application's handler and wait for QvlTakeError.
#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvl::core {

struct Call;

enum class ErrorCode : int64_t {
  NotEnoughMemory = Q_ERROR_NOT_ENOUGH_MEMORY,   // "Not enough memory."
  InvalidParameter = Q_ERROR_INVALID_PARAMETER,  // "Invalid parameter."
  ParameterError = Q_ERROR_PARAMETER,            // "Parameter error."
  CalibrationError = Q_ERROR_CALIBRATION,        // "Calibration error."
  InvalidStream = Q_ERROR_INVALID_STREAM,        // "Invalid stream error."
  InternalError = Q_ERROR_INTERNAL,              // "Internal processing error."
};

// Records the code's category text, the message and the hint, and returns. `call` is the record of the call
// in progress, or null where none is at hand.
QVL_API void ReportError(Call* call, ErrorCode code, std::u16string_view message,
                         std::u16string_view hint = {});

// Forgets what the innermost call in progress has reported so far.
QVL_API void WithdrawErrors();

// Brackets one call of a public function on this thread. A nested call's reports pass to the call around it.
class QVL_API CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  bool failed() const;

 private:
  size_t outerFirstReport_;
};

// For a catch block at the C boundary: reports the exception in flight as an error.
QVL_API void ReportCurrentException() noexcept;

// Runs the body of a public function as one call. An exception becomes an error, and the result zero.
template <class Body>
auto RunPublicCall(Body body) noexcept -> decltype(body()) {
  const CallScope scope;
  try {
    return body();
  } catch (...) {
    ReportCurrentException();
    return decltype(body())();
  }
}

}  // namespace qvl::core
