/*
 * Finds the gaps in a lattice of points where a fiducial may be printed, and ranks them. Each
 * lattice point is tried as the first corner of four block sizes; those that pass the hole test
 * get a cost, and sorting by it gives the order.
 */
#include "grid/fiducial/fiducial_candidates.h"

#include <algorithm>

namespace qvl::cal::grid {
namespace {

constexpr float kCostPerSquare = 2;  // in lattice steps from the centre

// The points along the sides may be either: how much of them is left depends on the print.
bool IsHole(const PointTable2D& lattice, const FiducialCandidate& block) {
  const int64_t lastRow = block.firstRow + block.height;
  const int64_t lastColumn = block.firstColumn + block.width;
  for (const int64_t row : {block.firstRow, lastRow}) {
    if (!IsPresent(lattice, row, block.firstColumn) || !IsPresent(lattice, row, lastColumn))
      return false;
  }
  // The corner test must come first: this loop indexes the lattice directly, and the caller also
  // proposes blocks that reach past the last row or column.
  for (int64_t row = block.firstRow + 1; row < lastRow; ++row) {
    for (int64_t column = block.firstColumn + 1; column < lastColumn; ++column) {
      if (IsPresent(lattice[row][column]))
        return false;
    }
  }
  return true;
}

float Cost(const PointTable2D& lattice, const FiducialCandidate& block) {
  const auto fromCentre = [](int64_t first, int64_t steps, int64_t latticePoints) {
    // Doubling keeps half steps exact. Among 9 columns, a block 3 wide from column 3 gives (6 + 3
    // - 8) / 2 = 0.5.
    return static_cast<double>(2 * first + steps - (latticePoints - 1)) / 2;
  };
  const double distance = Length(Point2d{fromCentre(block.firstColumn, block.width, lattice.Columns()),
                                         fromCentre(block.firstRow, block.height, lattice.Rows())});
  // Size outweighs distance only nearby: a 2 x 2 block five steps out costs 13, more than a 2 x 3
  // block half a step out at 12.5.
  return kCostPerSquare * static_cast<float>(block.width * block.height) + static_cast<float>(distance);
}

}  // namespace

CTable1D<FiducialCandidate> ListFiducialCandidates(const PointTable2D& lattice) {
  CTable1D<FiducialCandidate> candidates;
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column) {
      for (const int64_t height : {kShortestBlockSide, kLongestBlockSide}) {
        for (const int64_t width : {kShortestBlockSide, kLongestBlockSide}) {
          FiducialCandidate block = {column, row, width, height};
          if (!IsHole(lattice, block))
            continue;
          block.cost = Cost(lattice, block);
          candidates.AppendToTable(block);
        }
      }
    }
  }
  // Stable, so blocks of equal cost stay in scanning order, by row and then by column.
  std::ranges::stable_sort(candidates, {}, &FiducialCandidate::cost);
  return candidates;
}

}  // namespace qvl::cal::grid
