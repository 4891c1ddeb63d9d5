// The corners of a board of a known size.
//
// A grid is returned only when the image shows a true corner at most positions of each of its rows and
// columns, so it cannot lie a line off the board. A corner that is hidden gets the position that those around
// it imply.
#pragma once

#include <functional>
#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_lattice.h"
#include "grid/chessboard/grid_placement.h"
#include "grid/chessboard/square_lattice.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// The squares of a window of a square-centre table, as a table of their own.
using WindowSquares = std::function<SquareCentreTable(const GridPlacement&)>;

// `size` counts corners, at least 3 each way. The placements are chosen on `squares`; the centres of each
// come from `windowSquares`.
std::optional<PointTable2D> FullGridFromSquares(const core::ImageBufferInfo& image,
                                                const SquareCentreTable& squares,
                                                const WindowSquares& windowSquares, GridSize size);
std::optional<PointTable2D> FullGridFromCorners(const core::ImageBufferInfo& image,
                                                const ConfirmedCorners& confirmed, GridSize size);

}  // namespace qvl::cal::grid
