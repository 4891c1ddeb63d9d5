#pragma once

#include <cstdint>
#include <optional>

#include <qvl/qvl.h>

#include "api/context/grid_settings.h"
#include "foundation/table2d.h"

namespace qvl::cal::grid {

// Finds the inner corners of a chessboard in an 8-bit, one-band image, in pixels. The blob module must be
// bound.
//
// A full grid comes back as rows x columns corners. For a partial grid the counts are Q_UNKNOWN, the lattice
// has the size of what is visible, and the corners that could not be measured are missing. Either way, on
// screen the row index grows a quarter turn clockwise of the column index. A failure is reported to the core.
std::optional<PointTable2D> LocateChessboardGrid(QVL_ID image, int64_t rows, int64_t columns,
                                                 const GridDetectionSettings& settings);

}  // namespace qvl::cal::grid
