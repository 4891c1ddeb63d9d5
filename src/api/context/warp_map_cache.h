#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "api/context/descriptor.h"
#include "api/context/types.h"
#include "foundation/id_holder.h"

namespace qvl::cal {

struct ConvertedPoint {
  Point2d point;
  Point2d result;
};

// Maps serve only the correction that they were filled for.
struct WarpMapKey {
  int64_t sourceWidth = 0;
  int64_t sourceHeight = 0;
  int64_t imageOffsetX = 0;
  int64_t imageOffsetY = 0;
  CorrectionMode mode = CorrectionMode::FitWhole;
  bool lensDistortionOnly = false;

  friend bool operator==(const WarpMapKey&, const WarpMapKey&) = default;
};

// The maps of a context's latest image correction, and their settings. transform/image/ fills and uses them.
struct WarpMapCache {
  // Each of these takes the lock.
  void Invalidate();
  void MarkStale();
  void ReleaseWarpMaps();
  void SetMode(CorrectionMode newMode);
  void SetEnable(Switch setting);
  void SetWarpMapFormat(WarpMapFormat format);

  int64_t FractionalBits() const { return mapFormat == WarpMapFormat::Bits32 ? 10 : 5; }

  // Guards everything below. A correction holds it from start to end.
  std::recursive_mutex lock;

  CorrectionMode mode = CorrectionMode::FitWhole;
  Switch enable = Switch::Enabled;  // when disabled, the maps are freed after every use
  WarpMapFormat mapFormat = WarpMapFormat::Bits32;

  CBufferIdHolder mapX;
  CBufferIdHolder mapY;
  bool valid = false;  // the maps hold the current correction
  bool stale = true;   // the descriptor has changed since, so they have to be checked against it

  WarpMapKey key;
  int64_t keyStamp = -2;                // the source descriptor's stamp at the latest check
  PlanarSimilarity geometry;            // the corrected image's, at the latest check
  PlanarTransform2x3 pixelToWorld;      // the same with the destination's image offsets
  std::vector<ConvertedPoint> corners;  // of the destination, with the source pixels that the maps hold
};

}  // namespace qvl::cal
