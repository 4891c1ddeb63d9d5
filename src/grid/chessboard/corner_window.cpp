/*
 * Turns a corner and its two axes into pixel windows, a square's width and a conversion to lattice
 * steps. Windows are handled one dimension at a time: ClipExtent and CentreExtent each work on a
 * range of columns or rows, and RectangleOf joins the two ranges.
 */
#include "grid/chessboard/corner_window.h"

#include <algorithm>
#include <cmath>

#include "numeric/scalar.h"

namespace qvl::cal::grid {
namespace {

std::optional<IndexRange> ClipExtent(double position, double reach, int64_t margin, int64_t size) {
  const double pixel = RoundHalfUp(position);
  const auto border = static_cast<double>(margin);
  const auto lastPixel = static_cast<double>(size - 1);
  // Written as a negation so that a NaN position is refused too, before anything is converted to
  // an integer.
  if (!(pixel >= border && pixel <= lastPixel - border && std::isfinite(reach)))
    return std::nullopt;
  // With position 50.2, margin 3 and size 100, a reach of 10 gives pixels 40 to 60, and a reach of
  // 1 is widened to 47 to 53. The check above keeps the lower limit of each clamp from passing the
  // upper one.
  const double first = std::clamp(RoundHalfUp(position - reach), 0.0, pixel - border);
  const double last = std::clamp(RoundHalfUp(position + reach), pixel + border, lastPixel);
  return IndexRange{static_cast<int64_t>(first), static_cast<int64_t>(last - first) + 1};
}

// The corner's pixel must lie within the extent. Pixels 40 to 60 around pixel 45 shrink to 40 to
// 50, an odd length of 11.
IndexRange CentreExtent(IndexRange extent, double position) {
  const auto pixel = static_cast<int64_t>(RoundHalfUp(position));
  const int64_t reach = std::min(pixel - extent.start, extent.start + extent.length - 1 - pixel);
  return {pixel - reach, 2 * reach + 1};
}

core::Rectangle RectangleOf(IndexRange columns, IndexRange rows) {
  return {columns.start, rows.start, columns.length, rows.length};
}

}  // namespace

double SquareWidth(const CornerAxes& axes) {
  // The area over the longer side is the height on that side: axes (20, 0) and (0, 10) give 10.
  return std::abs(Cross(axes.column, axes.row)) / std::max(Length(axes.column), Length(axes.row));
}

std::optional<InverseAxes> InvertAxisPair(const CornerAxes& axes) {
  const double area = Cross(axes.column, axes.row);
  if (!(std::abs(area) >= 1))
    return std::nullopt;
  // These are the rows of the inverse matrix, so the column axis itself maps to (1, 0) and the row
  // axis to (0, 1).
  return InverseAxes{Point2d{axes.row.y, -axes.row.x} / area, Point2d{-axes.column.y, axes.column.x} / area};
}

std::optional<core::Rectangle> ClipCornerWindow(const core::ImageBufferInfo& image, Point2d corner,
                                                const CornerAxes& axes, double radius, int64_t margin) {
  // Half the width of the box around all offsets u * column + v * row with u and v between -radius
  // and radius.
  const double reachX = radius * (std::abs(axes.column.x) + std::abs(axes.row.x));
  const double reachY = radius * (std::abs(axes.column.y) + std::abs(axes.row.y));
  const auto columns = ClipExtent(corner.x, reachX, margin, image.width);
  const auto rows = ClipExtent(corner.y, reachY, margin, image.height);
  if (!columns || !rows)
    return std::nullopt;
  return RectangleOf(*columns, *rows);
}

core::Rectangle CentreWindowOnCorner(const core::Rectangle& window, Point2d corner) {
  return RectangleOf(CentreExtent({window.x, window.width}, corner.x),
                     CentreExtent({window.y, window.height}, corner.y));
}

}  // namespace qvl::cal::grid
