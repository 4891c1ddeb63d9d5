// Erosion and dilation by a square.
#pragma once

#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::image {

// Each pixel becomes the minimum (Erode) or maximum (Dilate) of the square of side 2 * passes + 1 around it,
// which equals that many passes of a 3 x 3 square. Pixels outside the image take no part. The images are
// 8-bit unsigned or binary, of one type and size, and may be the same.
QVL_API void Erode(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                   int64_t passes);
QVL_API void Dilate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                    int64_t passes);

}  // namespace qvl::image
