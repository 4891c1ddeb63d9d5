// Which control and inquiry types apply to which objects.
#pragma once

#include <cstdint>

#include "api/context/parameter_request.h"
#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"

namespace qvl::cal {

inline constexpr ObjectKinds kObjectsWithParameters =
    kCalibratedObjects | ObjectKinds::Display | ObjectKinds::FixturingOffset;

// The read-only types that tell what calibration an object has, and so apply to one without any.
bool DescribesObject(int64_t type);

// The request's mode is one of the two checks.
bool ValidateParameter(core::Call* call, const ResolvedCalibration& object, const ParameterRequest& request);

// The two of its checks that are made even while checking is off.
bool CheckHasCalibration(core::Call* call, const ResolvedCalibration& object);
bool CheckNotDeprecated(core::Call* call, int64_t type);

}  // namespace qvl::cal
