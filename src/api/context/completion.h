// The last step of a calibration run, for the code below api/operations/, where it is defined.
#pragma once

#include "api/context/context.h"

namespace qvl::cal {

// Fits the model to the active records, or takes its parameters from a stream when one is given, and brings
// the rest of the context up to date. The operation is FullCalibration or a displacement.
void CompleteCalibration(CCalibrationContext& context, RunOperation operation,
                         CExchangeStream* savedParameters);

}  // namespace qvl::cal
