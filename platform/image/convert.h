// Conversions between kinds of image of one size.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/buffer.h"

namespace qvl::image {

// 0.299 R + 0.587 G + 0.114 B, rounded, into one band of the same type: binary, 8-bit or 16-bit unsigned.
QVL_API void ConvertToLuminance(const core::ImageBufferInfo& colour,
                                const core::ImageBufferInfo& destination);

// destination = table[source], from a 16-bit unsigned image to an 8-bit unsigned one.
QVL_API void MapThroughTable(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                             std::span<const uint8_t, 65536> table);

}  // namespace qvl::image
