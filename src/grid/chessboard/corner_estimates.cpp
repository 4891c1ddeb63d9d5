#include "grid/chessboard/corner_estimates.h"

#include <algorithm>

namespace qvl::cal::grid {
namespace {

// The way to two squares in line with a cell: backwards where there is room, else forwards, or 0 for neither.
int64_t StepToSupport(int64_t index, int64_t count) {
  if (index >= 2)
    return -1;
  return count > 3 ? 1 : 0;
}

// The sides of a square, in the order of its links.
enum Side : size_t { kUp, kRight, kDown, kLeft };

// Continues the cell's row of the window, or else its column, from the square next to it and the square in
// line that this one leads to: through its link, or, among the window's own centres, through the table.
Point2d Extrapolate(const PointTable2D& table, const Table2D<SquareLinks>* links, const GridPlacement& window,
                    int64_t row, int64_t column) {
  const auto along = [&](int64_t rowStep, int64_t columnStep, Side side) {
    const int64_t nearRow = window.firstRow + row + rowStep;
    const int64_t nearColumn = window.firstColumn + column + columnStep;
    if ((rowStep == 0 && columnStep == 0) || !IsPresent(table, nearRow, nearColumn))
      return kMissingPoint;
    Point2d inLine = kMissingPoint;
    if (links == nullptr) {
      if (IsPresent(table, nearRow + rowStep, nearColumn + columnStep))
        inLine = table[nearRow + rowStep][nearColumn + columnStep];
    } else if (links->Contains(nearRow, nearColumn)) {
      inLine = (*links)[nearRow][nearColumn][side];
    }
    return IsPresent(inLine) ? 2 * table[nearRow][nearColumn] - inLine : kMissingPoint;
  };
  const int64_t columnStep = StepToSupport(column, window.size.columns);
  const Point2d alongRow = along(0, columnStep, columnStep < 0 ? kLeft : kRight);
  const int64_t rowStep = StepToSupport(row, window.size.rows);
  return IsPresent(alongRow) ? alongRow : along(rowStep, 0, rowStep < 0 ? kUp : kDown);
}

// Returns how many centres are still missing.
int64_t FillByExtrapolation(PointTable2D& centres, const PointTable2D& source,
                            const Table2D<SquareLinks>* links, const GridPlacement& window) {
  int64_t missing = 0;
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      Point2d& centre = centres[row][column];
      if (!IsPresent(centre))
        centre = Extrapolate(source, links, window, row, column);
      missing += !IsPresent(centre);
    }
  }
  return missing;
}

}  // namespace

std::optional<PointTable2D> CollectGridSquareCentres(const SquareCentreTable& squares,
                                                     const GridPlacement& placement) {
  PointTable2D collected = CopyWindow(squares.centres, placement);
  const int64_t tolerated = std::min(collected.Rows(), collected.Columns()) / 2;
  // Squares that were seen serve first. The few cells that this leaves may then rest on extrapolated ones.
  if (FillByExtrapolation(collected, squares.centres, &squares.links, placement) > tolerated ||
      FillByExtrapolation(collected, collected, nullptr, {.size = placement.size}) > 0)
    return std::nullopt;
  return collected;
}

// An inner corner is the mean of its four squares. One on the rim mirrors the nearest inner one through the
// middle of the two squares beside it, or through the one square at a corner of the board.
PointTable2D CornersFromSquareCentres(const PointTable2D& centres) {
  const int64_t rows = centres.Rows();
  const int64_t columns = centres.Columns();
  PointTable2D corners(rows + 1, columns + 1);
  const auto square = [&](int64_t row, int64_t column) { return centres[row][column]; };
  for (int64_t row = 1; row < rows; ++row) {
    for (int64_t column = 1; column < columns; ++column)
      corners[row][column] = 0.25 * (square(row - 1, column - 1) + square(row - 1, column) +
                                     square(row, column - 1) + square(row, column));
  }
  for (int64_t column = 1; column < columns; ++column) {
    corners[0][column] = square(0, column - 1) + square(0, column) - corners[1][column];
    corners[rows][column] =
        square(rows - 1, column - 1) + square(rows - 1, column) - corners[rows - 1][column];
  }
  for (int64_t row = 1; row < rows; ++row) {
    corners[row][0] = square(row - 1, 0) + square(row, 0) - corners[row][1];
    corners[row][columns] =
        square(row - 1, columns - 1) + square(row, columns - 1) - corners[row][columns - 1];
  }
  corners[0][0] = 2 * square(0, 0) - corners[1][1];
  corners[0][columns] = 2 * square(0, columns - 1) - corners[1][columns - 1];
  corners[rows][0] = 2 * square(rows - 1, 0) - corners[rows - 1][1];
  corners[rows][columns] = 2 * square(rows - 1, columns - 1) - corners[rows - 1][columns - 1];
  return corners;
}

}  // namespace qvl::cal::grid
