// Linear filters of 8-bit unsigned images. Beyond its border a source repeats its outermost pixels. Source
// and destination never share pixels.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::image {

using Kernel3x3 = std::array<int8_t, 9>;  // row-major

// Gaussian smoothing into an 8-bit image of the same size. The level runs from 0 (a copy) to 100; the
// standard deviation is level / 40 pixels.
QVL_API void Smooth(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination, int level);

// Correlation into a 16-bit signed image of the same size. The kernel's magnitudes add up to 128 at most.
QVL_API void Correlate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                       const Kernel3x3& kernel);

// destination(x, y) = source(x - shiftX, y - shiftY), interpolated bilinearly, into an 8-bit image of any
// size.
QVL_API void Translate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                       double shiftX, double shiftY);

// Each pixel becomes the mean of 2 x 2 of the source, which is at least twice as wide and as high.
QVL_API void Halve(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination);

}  // namespace qvl::image
