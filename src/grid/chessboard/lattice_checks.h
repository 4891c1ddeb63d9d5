// Tests that a table of corners is what it claims to be. Missing corners are allowed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "foundation/table2d.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Whether more than half of every row and of every column is present.
bool LinesAreMostlyPresent(const PointTable2D& corners);

// Whether the edges in the image run straight from corner to corner. Tiles and large dots also meet in points
// that look like corners, but they bulge over the lines between them. False without a whole cell.
bool HasStraightEdges(const core::ImageBufferInfo& image, const PointTable2D& corners);

int64_t CountPresent(const PointTable2D& corners);

// The corners of the cell that starts at this one, clockwise; nothing unless all four are present.
std::optional<std::array<Point2d, 4>> CellCorners(const PointTable2D& corners, int64_t row, int64_t column);

}  // namespace qvl::cal::grid
