#pragma once

#include <cstdint>
#include <optional>

#include "api/context/grid_settings.h"
#include "foundation/table2d.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Finds the centres of a whole grid of rows x columns dots in an 8-bit, one-band image, in pixels. The blob
// and edge modules must be bound. Plain mode does without local thresholds, grey features and contours.
//
// On screen the row index grows a quarter turn clockwise of the column index, and an upright grid starts at
// its top left. A failure is reported to the core.
std::optional<PointTable2D> LocateBlobGrid(const core::ImageBufferInfo& image, int64_t rows, int64_t columns,
                                           bool plainMode, DotPolarity polarity);

}  // namespace qvl::cal::grid
