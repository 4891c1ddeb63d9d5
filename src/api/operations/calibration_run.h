// What one call of QcalGrid or QcalList does to a context, once its arguments are accepted. The outcome is
// the model's status; some failures are reported as well.
#pragma once

#include <cstdint>

#include "api/context/completion.h"
#include "api/context/context.h"
#include "api/context/grid_description.h"

namespace qvl::cal {

// The caller's arrays, of `count` elements each. Only worldZ may be null, unless the count is 0.
struct CalibrationPointList {
  const double* pixelX = nullptr;
  const double* pixelY = nullptr;
  const double* worldX = nullptr;
  const double* worldY = nullptr;
  const double* worldZ = nullptr;
  int64_t count = 0;
};

// An empty list, or no image, only completes an accumulation.
void CalibrateFromPointList(CCalibrationContext& context, const CalibrationPointList& points,
                            RunOperation operation);
void CalibrateFromGrid(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                       RunOperation operation);

}  // namespace qvl::cal
