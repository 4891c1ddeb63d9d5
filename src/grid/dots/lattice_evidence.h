#pragma once

#include "api/context/grid_settings.h"
#include "grid/dots/grid_dot.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Whether the 8-bit grey image shows these dots as a whole grid: they stand out from the ground between them
// with the given polarity, their sizes follow their spacing, and no further line of dots lies between or
// beside them. A threshold can lose a line, and what remains of a larger grid would give every point the
// wrong world position.
bool ShowsWholeGrid(const core::ImageBufferInfo& grey, const DotLattice& lattice, DotPolarity polarity);

}  // namespace qvl::cal::grid
