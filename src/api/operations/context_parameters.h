// The control and inquiry types of a context, and of the objects that it calibrates.
#pragma once

#include <cstdint>

#include "api/context/parameter_request.h"
#include "api/context/resolve.h"

namespace qvl::cal {

inline constexpr int64_t kLastRecord = -1;

// Offers a request to a record of the active table, then to that record's errors and, unless the record was
// named by its index, to the context. The object must have a context. Nothing is reported.
ParameterResult RouteContextParameter(const ResolvedCalibration& object, const ParameterRequest& request,
                                      int64_t recordIndex = kLastRecord);

// The parameters that can be set.
ParameterResult DispatchContextControl(const ResolvedCalibration& object, const ParameterRequest& request);

}  // namespace qvl::cal
