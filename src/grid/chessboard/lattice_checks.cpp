/*
 * Judges a table of corners by how complete its lines are and by the grey levels along the edges
 * between them. Both tests are made for tables with gaps: the first counts the gaps, and the
 * second visits only cells with all four corners. Column checks reuse the row check on a turned
 * copy of the table.
 */
#include "grid/chessboard/lattice_checks.h"

#include <algorithm>
#include <cmath>

#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {
namespace {

constexpr double kLargestBulge = 0.25;  // of the contrast; photographs of boards reach 0.15

bool RowsAreMostlyPresent(const PointTable2D& corners) {
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    // Of 7 corners, 3 may be missing (6 < 7) but not 4 (8 >= 7). Exactly half missing, as 4 of 8,
    // fails too.
    if (2 * std::ranges::count(corners[row], kMissingPoint) >= corners.Columns())
      return false;
  }
  return true;
}

bool HoldsBothWays(bool (*rowsPass)(const PointTable2D&), const PointTable2D& corners) {
  return rowsPass(corners) && rowsPass(TurnLattice(corners, LatticeTurn::BottomLeftFirst));
}

template <typename Visit>
void ForEachCell(const PointTable2D& corners, const Visit& visit) {
  for (int64_t row = 0; row + 1 < corners.Rows(); ++row) {
    for (int64_t column = 0; column + 1 < corners.Columns(); ++column) {
      if (const auto cell = CellCorners(corners, row, column))
        visit(*cell);
    }
  }
}

// Interpolated bilinearly, at the nearest position in the image.
double GreyAt(const core::ImageBufferInfo& image, Point2d point) {
  const double x = std::clamp(point.x, 0.0, static_cast<double>(image.width - 1));
  const double y = std::clamp(point.y, 0.0, static_cast<double>(image.height - 1));
  // The casts round down, as the clamped coordinates are never negative. The clamp also keeps the
  // rounded-up neighbours inside the image; at a whole coordinate both neighbours are the same
  // pixel.
  const auto alongRow = [&](double row) {
    const uint8_t* pixels = image.Row<uint8_t>(static_cast<int64_t>(row));
    return std::lerp(pixels[static_cast<int64_t>(x)], pixels[static_cast<int64_t>(std::ceil(x))],
                     x - std::floor(x));
  };
  return std::lerp(alongRow(y), alongRow(std::ceil(y)), y - std::floor(y));
}

}  // namespace

bool LinesAreMostlyPresent(const PointTable2D& corners) {
  return HoldsBothWays(RowsAreMostlyPresent, corners);
}

// Whatever the blur and the exposure, a chessboard has one grey level all along its lines.
bool HasStraightEdges(const core::ImageBufferInfo& image, const PointTable2D& corners) {
  // The bulge is summed with its sign, so that noise and blur tend to cancel while a steady
  // difference adds up. The contrast sums absolute values, since light and dark squares alternate.
  double bulge = 0;
  double contrast = 0;
  ForEachCell(corners, [&](const std::array<Point2d, 4>& cell) {
    const Point2d centre = (cell[0] + cell[1] + cell[2] + cell[3]) / 4;
    for (size_t i = 0; i < cell.size(); ++i) {
      const Point2d middle = (cell[i] + cell[(i + 1) % cell.size()]) / 2;
      bulge += GreyAt(image, middle) - GreyAt(image, cell[i]);
      // The second point lies across the edge: with the centre at 10 and the middle of the edge at
      // 20, it is at 25, in the neighbouring square.
      contrast += std::abs(GreyAt(image, centre) - GreyAt(image, middle + (middle - centre) / 2));
    }
  });
  // The strict comparison makes the answer false when no cell was visited, as both sums are then
  // zero.
  return std::abs(bulge) < kLargestBulge * contrast;
}

int64_t CountPresent(const PointTable2D& corners) {
  return std::ssize(corners.Elements()) - std::ranges::count(corners.Elements(), kMissingPoint);
}

std::optional<std::array<Point2d, 4>> CellCorners(const PointTable2D& corners, int64_t row, int64_t column) {
  const std::array cell = {corners[row][column], corners[row][column + 1], corners[row + 1][column + 1],
                           corners[row + 1][column]};
  return std::ranges::count(cell, kMissingPoint) == 0 ? std::optional(cell) : std::nullopt;
}

}  // namespace qvl::cal::grid
