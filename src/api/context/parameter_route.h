// The way in to a context's parameters for the code below api/operations/, where it is defined. The types are
// the public control and inquiry types. A type of a record means the last record of the active table.
#pragma once

#include <cstdint>

#include "api/context/context.h"
#include "api/context/parameter_request.h"

namespace qvl::cal {

// The current value of a type that is one number, or 0 when the context has no such parameter.
double InquireContextParameter(CCalibrationContext& context, int64_t type);

// Sets a number with the usual checks and effects, and reports nothing. Q_DEFAULT puts the default back.
ParameterResult SetContextParameter(CCalibrationContext& context, int64_t type, double value);

// Whether the control of the type would take the value. Nothing changes.
bool TakesContextParameter(const CCalibrationContext& context, int64_t type, double value);

}  // namespace qvl::cal
