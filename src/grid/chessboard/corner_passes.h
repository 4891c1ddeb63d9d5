#pragma once

#include "grid/chessboard/corner_lattice.h"

namespace qvl::cal::grid {

// The least share of its neighbours' best score that confirms a corner. On the outer edge of a board the
// share is about a half.
constexpr double kLowestScoreRatio = 0.8;

// Refines and tests the nodes that have a position, predicts further ones from those it confirms, and repeats
// until nothing changes.
void RunCornerPasses(CornerLattice& lattice, double lowestScoreRatio = kLowestScoreRatio);

}  // namespace qvl::cal::grid
