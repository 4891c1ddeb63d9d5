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

// The mean of the four, two or one squares that meet at a corner.
Point2d MeanAround(const PointTable2D& centres, int64_t row, int64_t column) {
  const auto above = centres[std::max<int64_t>(row - 1, 0)];
  const auto below = centres[std::min(row, centres.Rows() - 1)];
  const int64_t left = std::max<int64_t>(column - 1, 0);
  const int64_t right = std::min(column, centres.Columns() - 1);
  return 0.25 * (above[left] + above[right] + below[left] + below[right]);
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

PointTable2D CornersFromSquareCentres(const PointTable2D& centres) {
  PointTable2D corners(centres.Rows() + 1, centres.Columns() + 1);
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    for (int64_t column = 0; column < corners.Columns(); ++column) {
      // A corner on the rim mirrors the nearest inner one; an inner one mirrors itself.
      const Point2d inner = MeanAround(centres, std::clamp<int64_t>(row, 1, centres.Rows() - 1),
                                       std::clamp<int64_t>(column, 1, centres.Columns() - 1));
      corners[row][column] = 2 * MeanAround(centres, row, column) - inner;
    }
  }
  return corners;
}

}  // namespace qvl::cal::grid
