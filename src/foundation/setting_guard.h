#pragma once

#include "platform/core/application.h"

namespace qvl::cal {

// Turns this thread's use of the pool on or off for the span of an operation, and then puts it back.
template <bool kEnabled>
class MultiProcessingGuard {
 public:
  MultiProcessingGuard() { core::SetMultiProcessingEnabled(kEnabled); }
  ~MultiProcessingGuard() { core::SetMultiProcessingEnabled(saved_); }
  MultiProcessingGuard(const MultiProcessingGuard&) = delete;
  MultiProcessingGuard& operator=(const MultiProcessingGuard&) = delete;

 private:
  bool saved_ = core::IsMultiProcessingEnabled();
};

using ApplicationSettingEnableGuard = MultiProcessingGuard<true>;  // around the grid detector's parallel work
using ApplicationSettingGuard = MultiProcessingGuard<false>;       // around drawing

}  // namespace qvl::cal
