// Binarisation, and ways to choose its level.
#pragma once

#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::image {

enum class Condition { Greater, GreaterOrEqual, LessOrEqual };

// Sets the pixels whose source meets the condition (to 1 in a binary destination, to 255 in an 8-bit one) and
// clears the others. The source is 8-bit, signed or unsigned, and of the destination's size.
QVL_API void Threshold(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                       Condition condition, int64_t level);

// Otsu's level for an 8-bit unsigned image: the pixels above it differ most from the rest. Of several equally
// good levels it is the middle one; a uniform image gives its own value.
QVL_API int64_t AutomaticThreshold(const core::ImageBufferInfo& source);

// The lowest level of an 8-bit unsigned image that at least this share of its pixels does not exceed.
QVL_API int64_t PercentileThreshold(const core::ImageBufferInfo& source, int64_t percent);

}  // namespace qvl::image
