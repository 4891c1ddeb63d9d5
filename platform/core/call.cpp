/*
 * Decides which road a call takes and, on the record road, checks its object IDs in order before
 * the twin runs. The first bad ID is reported and ends the call.
 */
#include "platform/core/call.h"

#include <string>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/os/text.h"

namespace qvl::core {

bool ShouldCallDirectly(uint32_t) { return !IsParameterCheckingEnabled(); }

bool CheckObjectParameter(Call* call, const char16_t* functionName, const ObjectParameter& parameter) {
  if (parameter.exempt)
    return true;
  // None is ruled out first, so `accepts` is asked only about live objects.
  const ObjectType type = GetObjectType(parameter.id);
  if (type != ObjectType::None && parameter.accepts(type))
    return true;
  const std::string message =
      "The identifier " + std::to_string(parameter.id) + " given to " + os::ToUtf8(functionName) + "() " +
      (type == ObjectType::None ? "is unknown, or its object was freed." : "names the wrong kind of object.");
  ReportError(call, ErrorCode::InvalidParameter, os::FromUtf8(message).value_or(u""));
  return false;
}

void ExecuteCall(Call& call) {
  // Stored in the call, so that IsChecking gives the twin the same answer.
  call.checking = IsParameterCheckingEnabled();
  if (call.checking) {
    for (const ObjectParameter& parameter : call.objects) {
      if (!CheckObjectParameter(&call, call.functionName, parameter))
        return;
    }
  }
  call.unpack(&call);
}

}  // namespace qvl::core
