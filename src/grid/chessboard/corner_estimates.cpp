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

// Continues the cell's row of the window, or else its column. The squares may lie beyond the window.
Point2d Extrapolate(const PointTable2D& table, const GridPlacement& window, int64_t row, int64_t column) {
  const auto along = [&](int64_t rowStep, int64_t columnStep) {
    const int64_t nearRow = window.firstRow + row + rowStep;
    const int64_t nearColumn = window.firstColumn + column + columnStep;
    if (!IsPresent(table, nearRow, nearColumn) ||
        !IsPresent(table, nearRow + rowStep, nearColumn + columnStep))
      return kMissingPoint;
    return 2 * table[nearRow][nearColumn] - table[nearRow + rowStep][nearColumn + columnStep];
  };
  const Point2d alongRow = along(0, StepToSupport(column, window.size.columns));
  return IsPresent(alongRow) ? alongRow : along(StepToSupport(row, window.size.rows), 0);
}

// Returns how many centres are still missing.
int64_t FillByExtrapolation(PointTable2D& centres, const PointTable2D& source, const GridPlacement& window) {
  int64_t missing = 0;
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      Point2d& centre = centres[row][column];
      if (!IsPresent(centre))
        centre = Extrapolate(source, window, row, column);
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

std::optional<PointTable2D> CollectGridSquareCentres(const PointTable2D& centres,
                                                     const GridPlacement& placement) {
  PointTable2D collected = CopyWindow(centres, placement);
  const int64_t tolerated = std::min(collected.Rows(), collected.Columns()) / 2;
  // Squares that were seen serve first. The few cells that this leaves may then rest on extrapolated ones.
  if (FillByExtrapolation(collected, centres, placement) > tolerated ||
      FillByExtrapolation(collected, collected, {.size = placement.size}) > 0)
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
