#pragma once

#include "api/context/grid_settings.h"
#include "grid/grid_finder.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Turns the finder's lattice into the world's axes and sets its origin.
//
// Of a full grid the hint pixel picks the corner that is the origin. Of a partial one the hint pixel, or else
// the image's centre, picks the origin, and the hint angle the X axis. A fiducial decides both: the finder
// then holds its content and the origin corner of its block, and `fiducialTurn` is the turn that its reader
// found.
void OrientGridLattice(CGridFinder& finder, const GridDetectionSettings& settings,
                       const core::ImageBufferInfo& image, LatticeTurn fiducialTurn);

}  // namespace qvl::cal::grid
