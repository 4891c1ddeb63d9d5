// What one call of QcalGrid or QcalList does to a context, once its arguments are accepted. The outcome is
// the model's status; some failures are reported as well.
#pragma once

#include "api/context/completion.h"
#include "api/context/context.h"
#include "api/context/grid_description.h"
#include "api/context/point_list_run.h"

namespace qvl::cal {

// Without an image it only completes an accumulation.
void CalibrateFromGrid(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                       RunOperation operation);

}  // namespace qvl::cal
