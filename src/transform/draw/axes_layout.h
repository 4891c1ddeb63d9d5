#pragma once

#include <cstdint>
#include <optional>

#include "numeric/point_set.h"
#include "transform/draw/world_view.h"

namespace qvl::cal {

// The arrows of the axes, in minor units.
inline constexpr double kArrowLength = 3;
inline constexpr double kArrowheadStart = 2.2;
inline constexpr double kArrowheadHalfWidth = 0.2;

struct AxisUnits {
  double Major() const { return static_cast<double>(subdivision) * minor; }

  double minor = 1;         // in world units
  int64_t subdivision = 5;  // minor units to a major one
};

// Where the ticks and the axes of a coordinate system go in one view.
struct AxesLayout {
  // A point that is given in minor units from the crossing.
  Point2d ToWorld(Point2d point) const {
    return {(point.x + crossing.x) * x.minor, (point.y + crossing.y) * y.minor};
  }
  double UnitZ() const { return x.minor; }

  BoundingBox bounds;  // of the visible region, in world units
  AxisUnits x, y;
  Point2d crossing;  // of the axes, in whole minor units

  // Image positions of the crossing and of the arrows' tips; (0, 0) for one that is not in view.
  Point2d crossingPixel, xTipPixel, yTipPixel, zTipPixel;
};

// Nothing when the view shows no usable part of the world. With `placeCrossing`, axes that would not be
// wholly visible at the origin cross at a major tick near the middle of the view instead.
std::optional<AxesLayout> LayOutAxes(const WorldView& view, bool placeCrossing);

}  // namespace qvl::cal
