/*
 * Turns a table by quarters and tells where its cells go. TurnCell holds the mapping, which
 * TurnLattice applies to each cell; FirstAfterTurn and KeepsShape give their answers without
 * building the turned table. The number of a turn counts its clockwise quarters.
 */
#pragma once

#include <array>
#include <cstdint>

#include "foundation/table2d.h"

namespace qvl::cal::grid {

// Braces take the column first, while tables are indexed by the row first.
struct LatticeCell {
  int64_t column = 0;
  int64_t row = 0;

  friend bool operator==(const LatticeCell&, const LatticeCell&) = default;
};

// A turn of a lattice by quarters, named for the corner that it makes the first. Row 0 counts as the top.
enum class LatticeTurn : int32_t { None = 0, BottomLeftFirst = 1, BottomRightFirst = 2, TopRightFirst = 3 };

inline constexpr std::array kLatticeTurns = {LatticeTurn::None, LatticeTurn::BottomLeftFirst,
                                             LatticeTurn::BottomRightFirst, LatticeTurn::TopRightFirst};

// Whether the counts of rows and columns stay as they are.
template <typename T>
bool KeepsShape(const Table2D<T>& lattice, LatticeTurn turn) {
  return lattice.Rows() == lattice.Columns() ||
         (turn != LatticeTurn::BottomLeftFirst && turn != LatticeTurn::TopRightFirst);
}

// The element that TurnCell sends to row 0, column 0. It is a reference into the lattice, which
// must have at least one cell.
template <typename T>
const T& FirstAfterTurn(const Table2D<T>& lattice, LatticeTurn turn) {
  const bool isBottom = turn == LatticeTurn::BottomLeftFirst || turn == LatticeTurn::BottomRightFirst;
  const bool isRight = turn == LatticeTurn::BottomRightFirst || turn == LatticeTurn::TopRightFirst;
  return lattice[isBottom ? lattice.Rows() - 1 : 0][isRight ? lattice.Columns() - 1 : 0];
}

// Where a cell of the lattice goes.
template <typename T>
LatticeCell TurnCell(const Table2D<T>& lattice, LatticeCell cell, LatticeTurn turn) {
  const int64_t rowFromEnd = lattice.Rows() - 1 - cell.row;
  const int64_t columnFromEnd = lattice.Columns() - 1 - cell.column;
  // With 2 rows and 3 columns, BottomLeftFirst sends row 1, column 0 to row 0, column 0, and row
  // 0, column 2 to row 2, column 1.
  switch (turn) {
    case LatticeTurn::BottomLeftFirst: return {rowFromEnd, cell.column};
    case LatticeTurn::BottomRightFirst: return {columnFromEnd, rowFromEnd};
    case LatticeTurn::TopRightFirst: return {cell.row, columnFromEnd};
    default: return cell;
  }
}

template <typename T>
Table2D<T> TurnLattice(const Table2D<T>& lattice, LatticeTurn turn) {
  Table2D<T> turned = lattice;
  // The copy already has the right shape unless rows and columns trade places. Every cell is
  // overwritten below.
  if (!KeepsShape(lattice, turn))
    turned.Resize(lattice.Columns(), lattice.Rows());
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column) {
      const LatticeCell target = TurnCell(lattice, {column, row}, turn);
      turned[target.row][target.column] = lattice[row][column];
    }
  }
  return turned;
}

}  // namespace qvl::cal::grid
