// The geometry of the pixels around a corner.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/point.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// The steps from a corner to the next column and to the next row, in pixels.
struct CornerAxes {
  Point2d column;
  Point2d row;
};

// The distance between the two edges of a square that lie closer together.
double SquareWidth(const CornerAxes& axes);

// Converts an offset in pixels to one in lattice steps: x along the columns, y along the rows.
struct InverseAxes {
  Point2d column;
  Point2d row;

  Point2d operator()(Point2d offset) const { return {Dot(column, offset), Dot(row, offset)}; }
};

// Nothing when a cell is smaller than a pixel.
std::optional<InverseAxes> InvertAxisPair(const CornerAxes& axes);

// The pixels within `radius` lattice steps of a corner, as far as the image goes, but `margin` pixels on each
// side at least. Nothing when the corner is too close to the border for that.
std::optional<core::Rectangle> ClipCornerWindow(const core::ImageBufferInfo& image, Point2d corner,
                                                const CornerAxes& axes, double radius, int64_t margin);

// Shortens the longer sides of a window, so that the corner's pixel is in the middle.
core::Rectangle CentreWindowOnCorner(const core::Rectangle& window, Point2d corner);

}  // namespace qvl::cal::grid
