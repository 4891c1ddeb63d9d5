#pragma once

#include "foundation/table2d.h"
#include "grid/dots/grid_dot.h"

namespace qvl::cal::grid {

// Where the centres of the printed discs are in the image. Perspective and distortion enlarge one half of a
// disc more than the other, and so move the centre of its image: by 0.1 pixel for a radius of 20 at 45
// degrees. The lattice itself shows by how much. Its cells must be convex.
PointTable2D ProjectedCentres(const DotLattice& lattice);

}  // namespace qvl::cal::grid
