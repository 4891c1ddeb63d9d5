#pragma once

#include <cstdint>
#include <mutex>

#include "api/context/types.h"

namespace qvl::cal {

// The maps of a context's latest image correction, and their settings. transform/image/ fills and uses them.
struct WarpMapCache {
  WarpMapCache() = default;
  WarpMapCache(const WarpMapCache&) = delete;
  WarpMapCache& operator=(const WarpMapCache&) = delete;
  ~WarpMapCache() { ReleaseWarpMaps(); }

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

  QVL_ID mapX = Q_NULL;
  QVL_ID mapY = Q_NULL;
  bool valid = false;  // the maps hold the current correction
  bool stale = true;   // the descriptor has changed since, so they have to be checked against it
};

}  // namespace qvl::cal
