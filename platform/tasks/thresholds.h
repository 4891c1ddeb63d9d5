#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::tasks {

// The families of point-list operations that may run in parallel.
enum class PointOperation {
  GeneralPixelToWorld,
  GeneralPixelToDirection,
  CorrectedPixelToWorld,
  CorrectedPixelToDirection,
  DepthMapToWorld,
  WorldToGeneralPixel,
  WorldToCorrectedPixel,
  WorldToDepthMap,
  DirectionToGeneralPixel,
  DirectionToCorrectedPixel,
  WorldToWorld,
  ConstantPixelSize2d,
};

// The fewest points for which a second thread pays.
QVL_API int64_t MinimumParallelCount(PointOperation operation);

}  // namespace qvl::tasks
