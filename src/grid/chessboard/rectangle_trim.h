#pragma once

#include "grid/chessboard/corner_lattice.h"

namespace qvl::cal::grid {

// Opens the confirmed nodes that stick out of a rectangular board. A line of corners that ends well inside
// the image marks the board's edge; one that ends at the image border says nothing about it. The lattice's
// lists are not kept up, so no pass may follow.
void TrimLatticeToRectangle(CornerLattice& lattice);

}  // namespace qvl::cal::grid
