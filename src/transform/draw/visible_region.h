#pragma once

#include <vector>

#include "transform/draw/world_view.h"

namespace qvl::cal {

struct RegionPoint {
  Point2d world;
  Point2d scale;  // the largest change of world X, and of world Y, over one pixel there
};

// The polygon of the world that the view shows usefully: its four corners, less what lies beyond the horizon
// or so near it that a pixel covers fifty times as much as in the nearest corner. Empty when there is none.
std::vector<RegionPoint> FindVisibleRegion(const WorldView& view);

}  // namespace qvl::cal
