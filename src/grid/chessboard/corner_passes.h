#pragma once

#include "grid/chessboard/corner_lattice.h"

namespace qvl::cal::grid {

// Refines and tests the nodes that have a position, predicts further ones from those it confirms, and repeats
// until nothing changes.
void RunCornerPasses(CornerLattice& lattice);

}  // namespace qvl::cal::grid
