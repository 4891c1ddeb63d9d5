// The frame that every exported function runs through. A function is described by a struct of its arguments:
//
//   struct UniformCall {
//     static constexpr ExportedFunction kFunction = kQcalUniform;
//     QVL_ID target;
//     double offsetX, ...;
//
//     auto Objects() const { return std::array{Object<Context | Image>(target)}; }
//     bool Check(core::Call* call) const;  // only while checking is on; false after a report
//     void Run(core::Call* call) const;    // on both roads; `call` is null on the direct one
//   };
//
//   void QcalUniform(QVL_ID target, double offsetX, ...) { Invoke(UniformCall{target, offsetX, ...}); }
//   void QcalUniformUnpack(QvlCallRecord* record) { Unpack<UniformCall>(record); }
//
// The record refers to that struct on the caller's stack, so neither road allocates.
#pragma once

#include <array>
#include <new>
#include <type_traits>
#include <variant>

#include "api/exports/exported_functions.h"
#include "foundation/error_report.h"
#include "foundation/fatal_error.h"
#include "foundation/object_kinds.h"
#include "platform/core/call.h"

namespace qvl::cal {

// A parameter that names a live object of one of these kinds. Where a context will do, so will the default
// uniform calibration as far as the core is concerned; where a system will do, so will Q_DEFAULT.
template <ObjectKinds kKinds>
core::ObjectParameter Object(QVL_ID id) {
  const bool predefined = (id == Q_DEFAULT_UNIFORM_CALIBRATION && Includes(kKinds, ObjectKinds::Context)) ||
                          (id == Q_DEFAULT && Includes(kKinds, ObjectKinds::System));
  return {id, [](core::ObjectType type) { return Includes(kKinds, KindOf(type)); }, predefined};
}

// The same, or the constant that stands for no object.
template <ObjectKinds kKinds>
core::ObjectParameter OptionalObject(QVL_ID id, QVL_ID absent = Q_NULL) {
  core::ObjectParameter parameter = Object<kKinds>(id);
  parameter.exempt = parameter.exempt || id == absent;
  return parameter;
}

// The first check of the functions that would change a context.
bool CheckNotDefaultCalibration(core::Call* call, QVL_ID id);

// After a call that may have changed the object; it does nothing unless that is a context.
void NotifyContextChanged(QVL_ID id);

// Tells the core, once in the process, that objects may carry the default uniform calibration.
void NotifyFirstUse();

// After a call that may have created an object; it does nothing for Q_NULL.
void NotifyCreated(QVL_ID id);

enum class Road { CoreDecides, Record };

template <class Arguments>
using ResultOf = decltype(std::declval<const Arguments&>().Run(nullptr));

// Runs a body at the C boundary, as one call. Only running out of heap does not come back as an error.
template <class Body>
auto RunExport(Body body) noexcept {
  return core::RunPublicCall([&] {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      FatalMemoryError();
    }
  });
}

// A function whose first call in the process tells the core that objects may carry the default uniform
// calibration: `static constexpr bool kAnnouncesFirstUse = true;`. It does so after the direct road, or on
// the record road before it runs.
template <class Arguments>
constexpr bool AnnouncesFirstUse() {
  if constexpr (requires { Arguments::kAnnouncesFirstUse; })
    return Arguments::kAnnouncesFirstUse;
  else
    return false;
}

// A function that tells the core about its result from the far side of the record as well, after the run
// unless the twin's checks refused the call: `void NotifyFromTwin(Result result) const;`, or without the
// argument for a function that returns nothing.
template <class Arguments, class... Result>
void NotifyFromTwin(const Arguments& arguments, const Result&... result) {
  if constexpr (requires { arguments.NotifyFromTwin(result...); })
    arguments.NotifyFromTwin(result...);
}

// Takes the call down one of the two roads. A refused call returns zero.
template <class Arguments>
ResultOf<Arguments> Invoke(const Arguments& arguments, Road road = Road::CoreDecides,
                           const ExportedFunction& function = Arguments::kFunction) noexcept {
  using Result = ResultOf<Arguments>;
  return RunExport([&]() -> Result {
    const auto code = static_cast<uint32_t>(function.code);
    if (road == Road::CoreDecides && core::ShouldCallDirectly(code)) {
      if constexpr (AnnouncesFirstUse<Arguments>()) {
        arguments.Run(nullptr);
        NotifyFirstUse();
        return;
      } else {
        return arguments.Run(nullptr);
      }
    }
    const auto objects = arguments.Objects();
    std::conditional_t<std::is_void_v<Result>, std::monostate, Result> result{};
    core::Call record{{}, function.name, code, function.unpack, objects, &arguments, &result};
    core::ExecuteCall(record);
    return static_cast<Result>(result);
  });
}

// The body of a twin.
template <class Arguments>
void Unpack(QvlCallRecord* record) noexcept {
  RunExport([call = static_cast<core::Call*>(record)] {
    if (call == nullptr)  // a twin is exported, so anybody may call it without a record
      return core::ReportError(call, ErrorCode::InvalidParameter,
                               u"The record is not a call of this function.");
    const auto& arguments = *static_cast<const Arguments*>(call->arguments);
    if (call->checking && !arguments.Check(call))
      return;
    if constexpr (AnnouncesFirstUse<Arguments>())
      NotifyFirstUse();
    if constexpr (std::is_void_v<ResultOf<Arguments>>) {
      arguments.Run(call);
      NotifyFromTwin(arguments);
    } else {
      auto& result = *static_cast<ResultOf<Arguments>*>(call->result);
      result = arguments.Run(call);
      NotifyFromTwin(arguments, result);
    }
  });
}

}  // namespace qvl::cal
