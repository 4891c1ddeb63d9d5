// A camera maps a grid smoothly, so the finite differences of its points shrink quickly with their order.
#pragma once

#include "foundation/table2d.h"
#include "grid/dots/grid_dot.h"

namespace qvl::cal::grid {

// Whether every cell turns the same way and no line jumps or bends sharply. A wrong order fails this.
bool HasGridShape(const PointTable2D& lattice);

// Whether no point stands out from a lattice that is smoother elsewhere, as does a damaged dot, or a stray in
// the place of a missing one.
bool IsFreeOfOutliers(const PointTable2D& lattice);

// Where the centres of the printed discs are in the image. Perspective and distortion enlarge one half of a
// disc more than the other, and so move the centre of its image: by 0.1 pixel for a radius of 20 at 45
// degrees.
PointTable2D ProjectedCentres(const DotLattice& lattice);

}  // namespace qvl::cal::grid
