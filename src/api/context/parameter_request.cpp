/*
 * Applies one control or inquiry to a single field of type double, checking a control's value
 * before the mode decides whether the field is answered, set or left alone.
 */
#include "api/context/parameter_request.h"

#include "foundation/measure.h"

namespace qvl::cal {

ParameterResult ControlDoubleParameter(double& field, const ParameterRequest& request, bool valid,
                                       double defaultValue) {
  if (request.IsControl() && !(valid && IsMeasure(request.value)))
    return ParameterResult::InvalidValue;

  switch (request.mode) {
    case ParameterMode::CheckInquiry:
    case ParameterMode::CheckControl: break;
    case ParameterMode::InquireDefault: request.Answer(defaultValue); break;
    case ParameterMode::InquireCurrent: request.Answer(field); break;
    case ParameterMode::Set:
      // Setting an equal value reports Done, so Changed means the field differs.
      if (const double value = request.IsDefault() ? defaultValue : request.value; value != field) {
        field = value;
        return ParameterResult::Changed;
      }
  }
  return ParameterResult::Done;
}

}  // namespace qvl::cal
