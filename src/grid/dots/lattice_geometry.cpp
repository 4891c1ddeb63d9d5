#include "grid/dots/lattice_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qvl::cal::grid {
namespace {

// The largest differences of order two and three, in lattice steps. A grid of few dots that fills a
// wide-angle view comes near them; a dot in the wrong cell gives at least 1.
constexpr double kLargestSecondDifference = 0.7;
constexpr double kLargestThirdDifference = 0.35;

// The difference of neighbouring points, taken `down` times along the columns and `across` times along the
// rows. Each time shortens the lattice by a line.
PointTable2D Differences(PointTable2D points, int down, int across) {
  for (int order = 0; order < down + across; ++order) {
    const int64_t rowStep = order < down ? 1 : 0;
    const int64_t columnStep = 1 - rowStep;
    PointTable2D next(std::max<int64_t>(points.Rows() - rowStep, 0),
                      std::max<int64_t>(points.Columns() - columnStep, 0));
    for (int64_t row = 0; row < next.Rows(); ++row) {
      for (int64_t column = 0; column < next.Columns(); ++column)
        next[row][column] = points[row + rowStep][column + columnStep] - points[row][column];
    }
    points = std::move(next);
  }
  return points;
}

// Of the cell at a point, or of the nearest one; positive for a cell that runs clockwise.
double CellArea(const PointTable2D& lattice, int64_t row, int64_t column) {
  row = std::min(row, lattice.Rows() - 2);
  column = std::min(column, lattice.Columns() - 2);
  return 0.5 * Cross(lattice[row + 1][column + 1] - lattice[row][column],
                     lattice[row + 1][column] - lattice[row][column + 1]);
}

// The lengths of one kind of difference, in units of the mean lattice step around each.
std::vector<double> RelativeDifferences(const PointTable2D& lattice, int down, int across) {
  const PointTable2D differences = Differences(lattice, down, across);
  std::vector<double> lengths;
  for (int64_t row = 0; row < differences.Rows(); ++row) {
    for (int64_t column = 0; column < differences.Columns(); ++column)
      lengths.push_back(Length(differences[row][column]) /
                        std::sqrt(CellArea(lattice, row + down / 2, column + across / 2)));
  }
  return lengths;
}

// Also false for NaN, which a cell that runs the wrong way gives.
bool AreAllWithin(const std::vector<double>& values, double limit) {
  return std::all_of(values.begin(), values.end(), [&](double value) { return value <= limit; });
}

bool AreCellsConvex(const PointTable2D& lattice) {
  for (int64_t row = 0; row + 1 < lattice.Rows(); ++row) {
    for (int64_t column = 0; column + 1 < lattice.Columns(); ++column) {
      const std::array corners = {lattice[row][column], lattice[row][column + 1],
                                  lattice[row + 1][column + 1], lattice[row + 1][column]};
      for (size_t i = 0; i < corners.size(); ++i) {
        if (!(Cross(corners[(i + 1) % 4] - corners[i], corners[(i + 3) % 4] - corners[i]) > 0))
          return false;
      }
    }
  }
  return true;
}

}  // namespace

bool HasGridShape(const PointTable2D& lattice) {
  if (!AreCellsConvex(lattice))
    return false;
  for (const int order : {2, 3}) {
    for (int down = 0; down <= order; ++down) {
      if (!AreAllWithin(RelativeDifferences(lattice, down, order - down),
                        order == 2 ? kLargestSecondDifference : kLargestThirdDifference))
        return false;
    }
  }
  return true;
}

}  // namespace qvl::cal::grid
