#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal {

// The points that a mesh needs, besides the given ones, to cover an image with a rectangle: a lattice of
// about their density around them. Nothing when that would take more than a million.
std::optional<std::vector<Point2d>> BuildExtrapolationPoints(std::span<const Point2d> points, int64_t width,
                                                             int64_t height);

}  // namespace qvl::cal
