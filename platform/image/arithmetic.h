// Pixel-wise logic and arithmetic. The images of a call have one band and one size, and the destination may
// be one of the sources.
#pragma once

#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::image {

// Bitwise, on 8-bit unsigned images.
QVL_API void Not(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination);
QVL_API void And(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
                 const core::ImageBufferInfo& destination);
QVL_API void Or(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
                const core::ImageBufferInfo& destination);

// Two 8-bit unsigned images into a 16-bit unsigned one.
QVL_API void Add(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
                 const core::ImageBufferInfo& destination);

// On 16-bit unsigned images; the sum wraps around.
QVL_API void AddConstant(const core::ImageBufferInfo& source, uint16_t constant,
                         const core::ImageBufferInfo& destination);

// A 16-bit unsigned image into an 8-bit unsigned one, which keeps the low byte of the result.
QVL_API void ShiftRight(const core::ImageBufferInfo& source, int bits,
                        const core::ImageBufferInfo& destination);

// first - second, two 8-bit unsigned images into an 8-bit signed one, limited to -128..127.
QVL_API void SubtractSaturated(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
                               const core::ImageBufferInfo& destination);

}  // namespace qvl::image
