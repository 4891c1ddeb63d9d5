#include "platform/tasks/thresholds.h"

namespace qvl::tasks {
namespace {

// Waking a worker and waiting for it costs some tens of microseconds, so each of two threads should have at
// least that much to do.
constexpr int64_t kWorthSharingNs = 100'000;

// Estimates, from what each kernel does for one point.
constexpr int64_t NanosecondsPerPoint(PointOperation operation) {
  using enum PointOperation;
  switch (operation) {
    case ConstantPixelSize2d:
    case CorrectedPixelToWorld:
    case WorldToCorrectedPixel:
    case WorldToWorld: return 1;  // an affine map, bound by memory
    case WorldToDepthMap:
    case DirectionToCorrectedPixel: return 2;  // and a division
    case GeneralPixelToWorld:
    case GeneralPixelToDirection:
    case CorrectedPixelToDirection:
    case DepthMapToWorld: return 4;  // and a lens, a square root or a scattered read
    case WorldToGeneralPixel:
    case DirectionToGeneralPixel: break;
  }
  return 12;  // and the root of a cubic
}

}  // namespace

int64_t MinimumParallelCount(PointOperation operation) {
  return kWorthSharingNs / NanosecondsPerPoint(operation);
}

}  // namespace qvl::tasks
