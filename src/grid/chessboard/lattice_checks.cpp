#include "grid/chessboard/lattice_checks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {
namespace {

constexpr double kLargestBend = 0.5;  // the change from one step of a line to the next, over their mean

bool RowsAreSmooth(const PointTable2D& corners) {
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    for (int64_t column = 0; column + 2 < corners.Columns(); ++column) {
      const auto line = corners[row].subspan(column, 3);
      if (std::ranges::count(line, kMissingPoint) == 0 &&
          Length(line[0] - 2 * line[1] + line[2]) > kLargestBend * Length(line[2] - line[0]) / 2)
        return false;
    }
  }
  return true;
}

bool RowsAreMostlyPresent(const PointTable2D& corners) {
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    if (2 * std::ranges::count(corners[row], kMissingPoint) >= corners.Columns())
      return false;
  }
  return true;
}

bool HoldsBothWays(bool (*rowsPass)(const PointTable2D&), const PointTable2D& corners) {
  return rowsPass(corners) && rowsPass(TurnLattice(corners, LatticeTurn::BottomLeftFirst));
}

}  // namespace

bool IsSmooth(const PointTable2D& corners) { return HoldsBothWays(RowsAreSmooth, corners); }

bool LinesAreMostlyPresent(const PointTable2D& corners) {
  return HoldsBothWays(RowsAreMostlyPresent, corners);
}

bool IsConnected(const PointTable2D& corners) {
  PointTable2D unreached = corners;
  std::vector<LatticeCell> pending;
  for (int64_t i = 0; i < std::ssize(corners.Elements()) && pending.empty(); ++i) {
    if (IsPresent(corners.Elements()[i]))
      pending.push_back({i % corners.Columns(), i / corners.Columns()});
  }
  while (!pending.empty()) {
    const auto [column, row] = pending.back();
    pending.pop_back();
    if (!IsPresent(unreached, row, column))
      continue;
    unreached[row][column] = kMissingPoint;
    pending.insert(pending.end(),
                   {{column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}});
  }
  return CountPresent(unreached) == 0;
}

int64_t CountPresent(const PointTable2D& corners) {
  return std::ssize(corners.Elements()) - std::ranges::count(corners.Elements(), kMissingPoint);
}

std::optional<std::array<Point2d, 4>> CellCorners(const PointTable2D& corners, int64_t row, int64_t column) {
  const std::array cell = {corners[row][column], corners[row][column + 1], corners[row + 1][column], corners[row + 1][column + 1]};
  return std::ranges::count(cell, kMissingPoint) == 0 ? std::optional(cell) : std::nullopt;
}

double CoveredArea(const PointTable2D& corners) {
  double area = 0;
  for (int64_t row = 0; row + 1 < corners.Rows(); ++row) {
    for (int64_t column = 0; column + 1 < corners.Columns(); ++column) {
      if (const auto cell = CellCorners(corners, row, column))
        area += std::abs(Cross((*cell)[3] - (*cell)[0], (*cell)[2] - (*cell)[1])) / 2;
    }
  }
  return area;
}

}  // namespace qvl::cal::grid
