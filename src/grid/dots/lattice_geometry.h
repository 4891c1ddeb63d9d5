// A camera maps a grid smoothly, so the finite differences of its points shrink quickly with their order.
#pragma once

#include "foundation/table2d.h"

namespace qvl::cal::grid {

// Whether every cell turns the same way and no line jumps or bends sharply. A wrong order fails this.
bool HasGridShape(const PointTable2D& lattice);

}  // namespace qvl::cal::grid
