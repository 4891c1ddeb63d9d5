/*
 * Puts loose dots into the cells of a rows x columns lattice and settles the corner it starts
 * from. The mesh peels the centres into a list of indices, which is walked in step with a spiral
 * of cells. Turning needs only the finished lattice.
 */
#include "grid/dots/lattice_ordering.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "grid/common/lattice_turn.h"
#include "models/mesh/triangle_mesh.h"

namespace qvl::cal::grid {
namespace {

// The cells ring by ring from the outside in, each ring clockwise from its first cell.
std::vector<LatticeCell> ListCellsInSpiral(int64_t rows, int64_t columns) {
  std::vector<LatticeCell> cells = {{0, 0}};
  LatticeCell step = {1, 0};
  // Every straight leg uses up one line of the lattice, which shortens the legs across it.
  int64_t legLength = columns - 1;
  int64_t nextLegLength = rows - 1;
  for (bool isFirstLeg = true; std::ssize(cells) < rows * columns; isFirstLeg = false) {
    for (int64_t i = 0; i < legLength; ++i)
      cells.push_back({cells.back().column + step.column, cells.back().row + step.row});
    step = {-step.row, step.column};
    // For 3 rows x 4 columns the legs are 3, 2, 3, 1 and 2 steps, which make 12 cells with the
    // first. The first leg is not shortened, as the starting cell already took one place in its
    // line.
    legLength = std::exchange(nextLegLength, isFirstLeg ? legLength : legLength - 1);
  }
  return cells;
}

}  // namespace

std::optional<DotLattice> OrderBlobCentresAsGrid(std::span<const GridDot> dots, int64_t rows,
                                                 int64_t columns) {
  CTriangleMesh mesh;
  if (!mesh.BuildTriangleMesh(CentresOf(dots)))
    return std::nullopt;
  const std::vector<int64_t> order = mesh.OrderMeshPointsAsGrid(rows, columns);
  // The loop below advances through the order without checking for its end, so the lengths must
  // match.
  if (std::ssize(order) != rows * columns)
    return std::nullopt;

  DotLattice lattice(rows, columns);
  auto index = order.begin();
  for (const LatticeCell cell : ListCellsInSpiral(rows, columns))
    lattice[cell.row][cell.column] = dots[*index++];
  return lattice;
}

DotLattice StartAtTopLeft(const DotLattice& lattice) {
  const auto corner = [&](LatticeTurn turn) { return FirstAfterTurn(lattice, turn).centre; };
  const auto isHigher = [&](LatticeTurn a, LatticeTurn b) {
    return std::tuple(corner(a).y, corner(a).x) < std::tuple(corner(b).y, corner(b).x);
  };
  const auto isFurtherLeft = [&](LatticeTurn a, LatticeTurn b) {
    return std::tuple(corner(a).x, corner(a).y) < std::tuple(corner(b).x, corner(b).y);
  };
  auto turns = kLatticeTurns;
  std::sort(turns.begin(), turns.end(), isHigher);
  // With corners at (10, 0), (50, 5), (45, 45) and (5, 40), the two highest are the first two, and
  // (10, 0) wins although (5, 40) lies further left.
  const LatticeTurn topLeft = std::min(turns[0], turns[1], isFurtherLeft);
  if (KeepsShape(lattice, topLeft))
    return TurnLattice(lattice, topLeft);
  return TurnLattice(lattice, std::min(LatticeTurn::None, LatticeTurn::BottomRightFirst, isFurtherLeft));
}

}  // namespace qvl::cal::grid
