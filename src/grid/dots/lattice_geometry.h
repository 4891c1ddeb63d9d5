// A camera maps a grid smoothly, so the finite differences of its points shrink quickly with their order.
#pragma once

#include "foundation/table2d.h"

namespace qvl::cal::grid {

// Whether every cell turns the same way and no line jumps or bends sharply. A wrong order fails this.
bool HasGridShape(const PointTable2D& lattice);

// Whether no point stands out from a lattice that is smoother elsewhere, as does a damaged dot, or a stray in
// the place of a missing one.
// Third differences up to the tolerance, in lattice steps, never count.
bool IsFreeOfOutliers(const PointTable2D& lattice, double tolerance);

}  // namespace qvl::cal::grid
