// First estimates of the corners of a full grid, from the centres of its squares.
#pragma once

#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/grid_placement.h"
#include "grid/chessboard/square_lattice.h"

namespace qvl::cal::grid {

// The centres within a window of at least 2 x 2 squares. Missing ones are extrapolated, first from a square
// next to them and the one that it is linked to in line, then from the window's own centres; nothing comes
// back when there are too many of them, or when one has no two squares in line with it.
std::optional<PointTable2D> CollectGridSquareCentres(const SquareCentreTable& squares,
                                                     const GridPlacement& placement);

// One row and one column more than there are squares, of which there are at least 2 x 2.
PointTable2D CornersFromSquareCentres(const PointTable2D& centres);

}  // namespace qvl::cal::grid
