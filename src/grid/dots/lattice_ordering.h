#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "grid/dots/grid_dot.h"

namespace qvl::cal::grid {

// Arranges exactly rows x columns dots by peeling their triangulation ring by ring.
std::optional<DotLattice> OrderBlobCentresAsGrid(std::span<const GridDot> dots, int64_t rows,
                                                 int64_t columns);

// Turns a lattice so that it starts at the left one of its two highest corners. Where that would exchange the
// counts of rows and columns, it starts at the leftmost corner that does not.
DotLattice StartAtTopLeft(const DotLattice& lattice);

}  // namespace qvl::cal::grid
