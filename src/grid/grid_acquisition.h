#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>

#include "api/context/context.h"
#include "api/context/types.h"
#include "foundation/point.h"

namespace qvl::cal::grid {

// A grid as the caller of QcalGrid describes it.
struct GridDescription {
  Point3d offset;         // the world position of the origin point
  int64_t rows = 0;       // or Q_UNKNOWN, for a partial grid
  double rowSpacing = 0;  // or Q_FROM_FIDUCIAL
  int64_t columns = 0;
  double columnSpacing = 0;
  int64_t gridType = Q_DOT_GRID;  // the kind of grid and its flags
};

// Finds the grid in the image and fills the last record of the context's active table with its points. The
// arguments have been validated. A failure is reported, sets the model's status to GridNotFound and removes
// that record.
bool AcquireGridFromImage(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                          RunOperation operation);

}  // namespace qvl::cal::grid
