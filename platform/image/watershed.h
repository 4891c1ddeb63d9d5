// The watershed transform without markers.
#pragma once

#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::image {

enum class BasinKind { Minima, Maxima };

// Divides an 8-bit unsigned image into one basin per regional minimum or maximum. A basin less than
// minimumDepth grey levels deep joins the neighbour that it overflows into. The destination, another 8-bit
// image of the same size, gets 255 in the basins and 0 on the lines between them; no two basins touch, not
// even diagonally.
QVL_API void Watershed(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                       int64_t minimumDepth, BasinKind kind);

}  // namespace qvl::image
