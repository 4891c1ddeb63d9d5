/*
 * Changes the settings and flags of a warp map cache under its lock; a setting that the maps no
 * longer fit clears valid, while ReleaseWarpMaps also gives up the buffers.
 */
#include "api/context/warp_map_cache.h"

#include <utility>

namespace qvl::cal {

void WarpMapCache::Invalidate() {
  const std::lock_guard guard(lock);
  valid = false;
}

void WarpMapCache::MarkStale() {
  const std::lock_guard guard(lock);
  stale = true;
}

void WarpMapCache::ReleaseWarpMaps() {
  const std::lock_guard guard(lock);
  mapX.ReleaseHeldId();
  mapY.ReleaseHeldId();
  valid = false;
}

void WarpMapCache::SetMode(CorrectionMode newMode) {
  const std::lock_guard guard(lock);
  // Setting the same mode again keeps the maps.
  if (std::exchange(mode, newMode) != newMode)
    valid = false;
}

void WarpMapCache::SetEnable(Switch setting) {
  const std::lock_guard guard(lock);
  enable = setting;
  // ReleaseWarpMaps takes the lock a second time, which works only because the mutex is recursive.
  if (setting == Switch::Disabled)
    ReleaseWarpMaps();
}

void WarpMapCache::SetWarpMapFormat(WarpMapFormat format) {
  const std::lock_guard guard(lock);
  if (std::exchange(mapFormat, format) != format)
    valid = false;
}

}  // namespace qvl::cal
