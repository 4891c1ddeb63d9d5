// Statistics of the samples of a one-band image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/core/buffer.h"

namespace qvl::image {

struct Extremes {
  int64_t minimum = 0;
  int64_t maximum = 0;
};

using Histogram = std::array<int64_t, 256>;

// For binary, 8-bit (signed or unsigned) and 16-bit unsigned images.
QVL_API Extremes FindExtremes(const core::ImageBufferInfo& source);

// The extremes of those pixels of an 8-bit unsigned image that lie within the bounds, which are inclusive.
QVL_API std::optional<Extremes> FindExtremesWithin(const core::ImageBufferInfo& source, Extremes bounds);

// For 8-bit unsigned images.
QVL_API Histogram TakeHistogram(const core::ImageBufferInfo& source);

}  // namespace qvl::image
