#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "grid/dots/grid_dot.h"

namespace qvl::cal::grid {

// Looks for a grid among any number of other blobs by where they lie: from each blob in turn, the largest
// first, it steps from neighbour to neighbour for as long as they continue one lattice. A lattice that holds
// rows x columns dots in exactly one way is offered to `accept`; the result is the first that it takes.
//
// Its first point is the one that OrderBlobCentresAsGrid would choose.
std::optional<DotLattice> GrowDotLattice(std::span<const GridDot> dots, int64_t rows, int64_t columns,
                                         const std::function<bool(const DotLattice&)>& accept);

}  // namespace qvl::cal::grid
