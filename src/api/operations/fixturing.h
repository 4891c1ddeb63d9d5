// Fixturing ties a relative coordinate system to an object found in an image. Whatever fails here has
// reported why, and has changed nothing.
#pragma once

#include "api/context/fixturing_offset.h"
#include "api/operations/fixture_location.h"

namespace qvl::cal {

// Puts the destination's relative system on the location. With an offset, it goes instead to where it lay
// with respect to the object when that was learned. The destination is a context, an object that can carry a
// calibration, or a 3D-reconstruction result.
bool MoveRelativeSystem(core::Call* call, QVL_ID destination, const CFixturingOffset* offset,
                        const LocationRequest& request);

bool LearnFixturingOffset(core::Call* call, CFixturingOffset& offset, const LocationRequest& request);

}  // namespace qvl::cal
