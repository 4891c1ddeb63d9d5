#pragma once

#include <qvl/qvl.h>

#include "foundation/id_holder.h"

namespace qvl::cal::grid {

// The 8-bit, one-band image that a grid is searched in: the image itself if it is one, and otherwise a copy
// of its luminance (also of an array or a lookup table of bytes). Values above 255 make the copy span the
// image's own range, with 0 and 255 kept for the pixels that were clipped, at 0 and 65535. The holder is
// empty after a failure, which is reported.
CBufferIdHolder PrepareGridImage(QVL_ID image);

}  // namespace qvl::cal::grid
