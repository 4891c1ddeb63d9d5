#pragma once

#include <cstdint>

#include "api/context/grid_settings.h"
#include "grid/grid_finder.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// A turn of the lattice by quarters, named for the corner that it makes the first point.
enum class LatticeTurn : int32_t { None = 0, BottomLeftFirst = 1, BottomRightFirst = 2, TopRightFirst = 3 };

// Turns the finder's lattice into the world's axes and sets its origin.
//
// Of a full grid the hint pixel picks the corner that is the origin. Of a partial one the hint pixel, or else
// the image's centre, picks the origin, and the hint angle the X axis. A fiducial decides both: the finder
// then holds its content and the origin corner of its block, and `fiducialTurn` is the turn that its reader
// found.
void OrientGridLattice(CGridFinder& finder, const GridDetectionSettings& settings,
                       const core::ImageBufferInfo& image, LatticeTurn fiducialTurn);

}  // namespace qvl::cal::grid
