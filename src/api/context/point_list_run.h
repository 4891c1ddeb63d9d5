// A calibration run from a list of points, for the code below api/operations/, where it is defined.
#pragma once

#include <cstdint>

#include "api/context/context.h"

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

// The outcome is the model's status. An empty list only completes an accumulation.
void CalibrateFromPointList(CCalibrationContext& context, const CalibrationPointList& points,
                            RunOperation operation);

}  // namespace qvl::cal
