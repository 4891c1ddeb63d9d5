#pragma once

#include <qvl/qvl.h>

#include "api/context/context.h"
#include "api/context/grid_description.h"
#include "api/context/types.h"

namespace qvl::cal::grid {

// Finds the grid in the image and fills the last record of the context's active table with its points. The
// arguments have been validated. A failure is reported, sets the model's status to GridNotFound and removes
// that record.
bool AcquireGridFromImage(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                          RunOperation operation);

}  // namespace qvl::cal::grid
