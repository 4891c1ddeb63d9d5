// One control or inquiry on its way to the parameter that it names, and the rules that all parameters share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "api/context/types.h"

namespace qvl::cal {

enum class ParameterMode {
  CheckInquiry = 0x01,
  CheckControl = 0x03,
  InquireDefault = 0x10,
  InquireCurrent = 0x40,
  Set = 0x80,
};

enum class ParameterResult {
  Done = 0,
  Changed = 1,
  NotHandled = 2,
  InvalidValue = 3,
  ReadOnly = 5,
  OutOfRange = 7,  // there is no record with the index
};

struct ParameterRequest {
  int64_t type = 0;  // a public control or inquiry type
  ParameterMode mode = ParameterMode::InquireCurrent;
  double value = 0;             // of a control
  std::span<double> results{};  // of an inquiry; numbers beyond its end are dropped
  void* text = nullptr;         // where the inquiry of a text writes

  static ParameterRequest Setting(int64_t type, double value) { return {type, ParameterMode::Set, value}; }
  static ParameterRequest Inquiry(int64_t type, double& result) {
    return {type, ParameterMode::InquireCurrent, 0, {&result, 1}};
  }

  bool IsControl() const { return mode == ParameterMode::Set || mode == ParameterMode::CheckControl; }
  bool WantsAnswer() const {
    return mode == ParameterMode::InquireCurrent || mode == ParameterMode::InquireDefault;
  }

  // Tests of a control's value. IsOneOf accepts Q_DEFAULT besides the choices.
  bool IsDefault() const { return value == kDefaultValue; }
  bool IsOneOf(std::initializer_list<int64_t> choices) const {
    return IsDefault() || std::ranges::any_of(choices, [&](int64_t choice) { return Is(choice); });
  }
  bool Is(int64_t choice) const { return value == static_cast<double>(choice); }

  void Answer(std::span<const double> values) const {
    std::copy_n(values.begin(), std::min(values.size(), results.size()), results.begin());
  }
  void Answer(double number) const { Answer({&number, 1}); }
};

// A number, a flag or an enumerator as the double in which it crosses the interface.
template <class T>
constexpr double ToParameterValue(T field) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<double>(static_cast<int64_t>(field));
  else
    return static_cast<double>(field);
}

// The rule of every parameter that can be set. `valid` says whether a control's value is acceptable.
ParameterResult ControlDoubleParameter(double& field, const ParameterRequest& request, bool valid,
                                       double defaultValue);

// The same for an integer or an enumeration, which takes the value truncated. A value that no 64-bit integer
// holds is refused.
template <class T>
ParameterResult ControlIntegerParameter(T& field, const ParameterRequest& request, bool valid,
                                        T defaultValue) {
  constexpr double kIntegerLimit = 0x1p63;
  double copy = ToParameterValue(field);
  const bool fits = request.value >= -kIntegerLimit && request.value < kIntegerLimit;
  const ParameterResult result =
      ControlDoubleParameter(copy, request, valid && fits, ToParameterValue(defaultValue));
  if (result == ParameterResult::Changed)
    field = static_cast<T>(static_cast<int64_t>(copy));
  return result;
}

// The rule of every other parameter. `write` gives the answer, and is only called when one is wanted.
template <class Write>
ParameterResult AnswerReadOnlyWith(const ParameterRequest& request, Write write) {
  if (request.IsControl())
    return ParameterResult::ReadOnly;
  if (request.WantsAnswer())
    write();
  return ParameterResult::Done;
}

template <class T>
ParameterResult AnswerReadOnly(const ParameterRequest& request, T value) {
  return AnswerReadOnlyWith(request, [&] { request.Answer(ToParameterValue(value)); });
}

// Offers a request to each dispatcher until one knows its type.
template <class Dispatchers, class Subject>
ParameterResult DispatchInTurn(const Dispatchers& dispatchers, Subject& subject,
                               const ParameterRequest& request) {
  for (const auto dispatch : dispatchers) {
    if (const ParameterResult result = dispatch(subject, request); result != ParameterResult::NotHandled)
      return result;
  }
  return ParameterResult::NotHandled;
}

}  // namespace qvl::cal
