#include "api/context/warp_map_cache.h"

#include <utility>

#include "platform/core/objects.h"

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
  core::FreeObject(std::exchange(mapX, Q_NULL));
  core::FreeObject(std::exchange(mapY, Q_NULL));
  valid = false;
}

void WarpMapCache::SetMode(CorrectionMode newMode) {
  const std::lock_guard guard(lock);
  if (std::exchange(mode, newMode) != newMode)
    valid = false;
}

void WarpMapCache::SetEnable(Switch setting) {
  const std::lock_guard guard(lock);
  enable = setting;
  if (setting == Switch::Disabled)
    ReleaseWarpMaps();
}

void WarpMapCache::SetWarpMapFormat(WarpMapFormat format) {
  const std::lock_guard guard(lock);
  if (std::exchange(mapFormat, format) != format)
    valid = false;
}

}  // namespace qvl::cal
