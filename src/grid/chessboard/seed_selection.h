#pragma once

#include <optional>

#include "grid/chessboard/square.h"

namespace qvl::cal::grid {

enum class SeedChoice {
  MostTypical,  // the square that resembles the most others in size and direction
  MostCentral,  // the one nearest to the centroid of all, each weighted by its resemblance to that square
};

// Picks the square that the lattice grows from. The board's squares are taken to be many and alike.
std::optional<ChessboardSquare> SelectSeedSquare(const SquareList& bright, const SquareList& dark,
                                                 SeedChoice choice);

}  // namespace qvl::cal::grid
