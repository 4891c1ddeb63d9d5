// Where a grid of a known size lies within a larger table of points.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/table2d.h"

namespace qvl::cal::grid {

struct GridSize {
  int64_t rows = 0;
  int64_t columns = 0;
};

// A window of a table.
struct GridPlacement {
  int64_t firstRow = 0;
  int64_t firstColumn = 0;
  GridSize size;
  bool transposed = false;  // whether the grid's rows run along the table's columns
  int64_t missingCount = 0;
};

// The windows of that size, in either orientation, that miss the fewest points: upright ones first, each
// column by column. There are none when the table is too small.
std::vector<GridPlacement> ChooseGridPlacement(const PointTable2D& table, GridSize size);

PointTable2D CopyWindow(const PointTable2D& table, const GridPlacement& placement);

}  // namespace qvl::cal::grid
