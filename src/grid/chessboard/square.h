#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal::grid {

enum class Polarity { Dark = 0, Bright = 1 };

constexpr Polarity Opposite(Polarity polarity) {
  return polarity == Polarity::Dark ? Polarity::Bright : Polarity::Dark;
}

// The polarity of the square that lies this many columns plus rows away; the number may be negative.
constexpr Polarity PolarityAfter(Polarity polarity, int64_t steps) {
  return (steps & 1) != 0 ? Opposite(polarity) : polarity;
}

// A blob that may be a square of the board. Positions are pixels of the whole image.
struct ChessboardSquare {
  Point2d centre;
  Polarity polarity = Polarity::Dark;
  std::optional<int64_t> greyLevel;
  std::optional<int64_t> neighbourGreyLevel;  // of the square around which this one was found
  int64_t iterationCount = 0;                 // pixels that were shaved off each side to set it free
  double sizeA = 0;                           // the smallest diameter before shaving: about the side
  double sizeB = 0;                           // the largest: about the diagonal
  double angle = 0;                           // of the largest diameter, in degrees
  double contourGap2 = 0;                     // squared distance to the contour of that other square
  std::vector<Point2d> contour;               // thinned to at most 126 points
};

using SquareList = std::vector<ChessboardSquare>;

// Whether both sizes of the other square lie within half of this one's.
bool HaveLikeSizes(const ChessboardSquare& square, const ChessboardSquare& other);

// The first of the squares whose centres lie nearest to the point, or null when there are none.
const ChessboardSquare* NearestSquare(const SquareList& squares, Point2d point);

}  // namespace qvl::cal::grid
