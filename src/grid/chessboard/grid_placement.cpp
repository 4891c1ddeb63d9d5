/*
 * Slides a window of the wanted size over a table, upright and then on its side, and keeps every
 * position that ties for the fewest missing points. A table of running sums is built once, so each
 * window is counted from four entries whatever its size.
 */
#include "grid/chessboard/grid_placement.h"

#include <algorithm>

namespace qvl::cal::grid {
namespace {

// Entry (r, c) counts the missing points above row r and left of column c.
Table2D<int64_t> SumMissing(const PointTable2D& table) {
  // The extra first row and column are never written and have to be zero; they spare the sums a
  // special case at the edges.
  Table2D<int64_t> sums(table.Rows() + 1, table.Columns() + 1);
  for (int64_t row = 0; row < table.Rows(); ++row) {
    for (int64_t column = 0; column < table.Columns(); ++column) {
      sums[row + 1][column + 1] =
          sums[row][column + 1] + sums[row + 1][column] - sums[row][column] + !IsPresent(table[row][column]);
    }
  }
  return sums;
}

int64_t CountMissingSquares(const Table2D<int64_t>& sums, int64_t row, int64_t column, GridSize size) {
  const auto top = sums[row];
  const auto bottom = sums[row + size.rows];
  // The part above the window and the part to its left are taken away, and their overlap,
  // subtracted twice, is added back.
  return bottom[column + size.columns] - bottom[column] - top[column + size.columns] + top[column];
}

}  // namespace

std::vector<GridPlacement> ChooseGridPlacement(const PointTable2D& table, GridSize size) {
  const Table2D<int64_t> sums = SumMissing(table);
  std::vector<GridPlacement> best;
  const auto consider = [&](GridSize window, bool transposed) {
    for (int64_t column = 0; column <= table.Columns() - window.columns; ++column) {
      for (int64_t row = 0; row <= table.Rows() - window.rows; ++row) {
        const int64_t missing = CountMissingSquares(sums, row, column, window);
        // After windows with 3, 2 and 2 missing points, the list holds the last two.
        if (!best.empty() && missing < best.front().missingCount)
          best.clear();
        if (best.empty() || missing == best.front().missingCount)
          best.push_back({row, column, window, transposed, missing});
      }
    }
  };
  consider(size, false);
  // For a square size the second round would list every window again.
  if (size.rows != size.columns)
    consider({size.columns, size.rows}, true);
  return best;
}

// The placement has to lie within the table, as those from ChooseGridPlacement do.
PointTable2D CopyWindow(const PointTable2D& table, const GridPlacement& placement) {
  PointTable2D window(placement.size.rows, placement.size.columns);
  for (int64_t row = 0; row < window.Rows(); ++row)
    std::ranges::copy(table[placement.firstRow + row].subspan(placement.firstColumn, window.Columns()),
                      window[row].begin());
  return window;
}

}  // namespace qvl::cal::grid
