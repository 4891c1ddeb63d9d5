/*
 * Builds a lattice of corner nodes from a table of square centres, and later turns its confirmed
 * nodes back into tables. A node amid four squares gets a position at once and is queued for
 * refining. The others stay open, and those that can be estimated from fewer squares also become
 * seeds. Once nodes have been confirmed, gathering crops the lattice to their bounding box, from
 * which square centres can be derived again.
 */
#include "grid/chessboard/corner_lattice.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "grid/chessboard/lattice_checks.h"

namespace qvl::cal::grid {
namespace {

// One of the four squares around a node.
struct AdjacentSquare {
  LatticeKey farCorner;  // the step across its diagonal
  Point2d centre;
};

std::vector<AdjacentSquare> SquaresAround(LatticeKey node, const PointTable2D& centres, int64_t margin) {
  std::vector<AdjacentSquare> squares;
  for (const LatticeKey step : {LatticeKey{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
    // Square (r, c) has node (r + margin, c + margin) as its corner of least row and column. With
    // a margin of 1, node (1, 1) therefore finds square (0, 0) on its (1, 1) side, and asks for
    // squares outside the table on the other three.
    const int64_t row = node.row - margin - (step.row < 0);
    const int64_t column = node.column - margin - (step.column < 0);
    if (IsPresent(centres, row, column))
      squares.push_back({step, centres[row][column]});
  }
  return squares;
}

// A corner lies midway between the centres of diagonal neighbours.
std::optional<Point2d> EstimateFromDiagonals(const std::vector<AdjacentSquare>& squares) {
  Point2d sum;
  int count = 0;
  for (const AdjacentSquare& square : squares) {
    // A square counts only if the one opposite is there too, so the mean is over whole pairs. Of
    // three squares, the one without a partner is left out, as it would pull the estimate to its
    // side.
    if (std::ranges::count(squares, LatticeKey{} - square.farCorner, &AdjacentSquare::farCorner) > 0) {
      sum += square.centre;
      ++count;
    }
  }
  return count > 0 ? std::optional(sum / count) : std::nullopt;
}

// The midpoint of two centres is that of the edge between them, and a centre is that of its square's
// diagonals. Either mirrors a well-placed node onto this one.
std::optional<Point2d> EstimateByReflection(const CornerLattice& lattice, LatticeKey node,
                                            const std::vector<AdjacentSquare>& squares) {
  if (squares.size() == 2) {
    // The caller has already tried diagonals, so two squares here lie side by side. Steps (-1, -1)
    // and (1, -1) add up to (0, -2), and half of that leads to the other end of their shared edge.
    const LatticeKey twoSteps = squares[0].farCorner + squares[1].farCorner;
    const LatticeKey edgeEnd = node + LatticeKey{twoSteps.column / 2, twoSteps.row / 2};
    if (const CornerNode* far = lattice.Find(edgeEnd, CornerNodeState::Predicted))
      return squares[0].centre + squares[1].centre - far->position;
  }
  Point2d sum;
  int count = 0;
  for (const AdjacentSquare& square : squares) {
    if (const CornerNode* far = lattice.Find(node + square.farCorner, CornerNodeState::Predicted)) {
      sum += 2 * square.centre - far->position;
      ++count;
    }
  }
  return count > 0 ? std::optional(sum / count) : std::nullopt;
}

}  // namespace

bool PositionHistory::Holds(Point2d position) const {
  // The bound leaves out entries not yet filled, and holds when count_ exceeds the number of
  // slots.
  return std::any_of(positions_.begin(), positions_.begin() + std::min(count_, positions_.size()),
                     [position](Point2d tried) { return SquaredLength(position - tried) <= 1; });
}

std::vector<LatticeKey>& CornerLattice::ListOf(CornerNodeState unconfirmedState) {
  switch (unconfirmedState) {
    case CornerNodeState::Predicted: return refineList;
    case CornerNodeState::Refined: return scoreList;
    case CornerNodeState::Scored: return ratioList;
    default: return openList;
  }
}

// Puts the node on the list that matches its new state, without taking it off an earlier one. A
// confirmed node is put on no list.
void CornerLattice::Enter(LatticeKey key, CornerNodeState state) {
  (*this)[key].state = state;
  if (state != CornerNodeState::Confirmed)
    ListOf(state).push_back(key);
}

CornerLattice BuildCornerLattice(const core::ImageBufferInfo& image, const SquareCentreTable& squares,
                                 int64_t margin) {
  const PointTable2D& centres = squares.centres;
  // The margin moves the origin by as many rows as columns, an even number of steps on the
  // chessboard, so the polarity carries over unchanged.
  CornerLattice lattice = {.image = image,
                           .originPolarity = squares.originPolarity,
                           .nodes = {centres.Rows() + 1 + 2 * margin, centres.Columns() + 1 + 2 * margin}};
  for (int64_t row = 0; row < lattice.nodes.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.nodes.Columns(); ++column) {
      const LatticeKey key = {column, row};
      const auto around = SquaresAround(key, centres, margin);
      const bool enclosed = around.size() == 4;
      if (enclosed)
        lattice[key].position = *EstimateFromDiagonals(around);
      lattice.Enter(key, enclosed ? CornerNodeState::Predicted : CornerNodeState::Open);
    }
  }

  // This waits for the first loop to finish because reflection needs the predicted nodes on every
  // side. Estimates go to the seed list and not into the nodes, so no seed rests on another.
  for (const LatticeKey key : lattice.openList) {
    const auto around = SquaresAround(key, centres, margin);
    auto estimate = EstimateFromDiagonals(around);
    if (!estimate)
      estimate = EstimateByReflection(lattice, key, around);
    if (estimate)
      lattice.seedList.push_back({key, *estimate});
  }
  return lattice;
}

SquareCentreTable ConfirmedCorners::Squares() const {
  PointTable2D centres(corners.Rows() - 1, corners.Columns() - 1, kMissingPoint);
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      // A cell for which no corners come back keeps kMissingPoint.
      if (const auto cell = CellCorners(corners, row, column))
        centres[row][column] = std::accumulate(cell->begin(), cell->end(), Point2d{}) / 4;
    }
  }
  return {std::move(centres), originPolarity};
}

ConfirmedCorners GatherConfirmedCorners(const CornerLattice& lattice) {
  const LatticeKey size = {lattice.nodes.Columns(), lattice.nodes.Rows()};
  std::vector<LatticeKey> keys;
  // The box starts inside out, with first at the far end, so that the first confirmed node sets
  // both bounds. The end is exclusive.
  LatticeKey first = size;
  LatticeKey end;
  for (int64_t row = 0; row < size.row; ++row) {
    for (int64_t column = 0; column < size.column; ++column) {
      if (lattice.FindConfirmed({column, row}) == nullptr)
        continue;
      keys.push_back({column, row});
      first = {std::min(first.column, column), std::min(first.row, row)};
      end = {std::max(end.column, column + 1), std::max(end.row, row + 1)};
    }
  }
  if (keys.empty())
    return {};

  PointTable2D corners(end.row - first.row, end.column - first.column, kMissingPoint);
  for (const LatticeKey key : keys)
    corners[key.row - first.row][key.column - first.column] = lattice[key].position;
  return {
      .corners = std::move(corners),
      .originPolarity = PolarityAfter(lattice.originPolarity, first.row + first.column),
      .reachesEdge = first.row == 0 || first.column == 0 || end.row == size.row || end.column == size.column};
}

}  // namespace qvl::cal::grid
