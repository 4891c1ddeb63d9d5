/*
 * Compares measured squares by size and finds the one nearest to a point.
 */
#include "grid/chessboard/square.h"

#include <algorithm>

namespace qvl::cal::grid {

bool HaveLikeSizes(const ChessboardSquare& square, const ChessboardSquare& other) {
  // Bounds are exclusive and scale with the first square, so order matters: 11 fits 20, but 20
  // exceeds the 16.5 allowed by 11.
  const auto fits = [](double size, double expected) {
    return size > 0.5 * expected && size < 1.5 * expected;
  };
  return fits(other.sizeA, square.sizeA) && fits(other.sizeB, square.sizeB);
}

const ChessboardSquare* NearestSquare(const SquareList& squares, Point2d point) {
  const auto nearest = std::ranges::min_element(
      squares, {}, [point](const ChessboardSquare& square) { return SquaredLength(square.centre - point); });
  // Points into the caller's list, so it must not outlive it.
  return nearest == squares.end() ? nullptr : &*nearest;
}

}  // namespace qvl::cal::grid
