// Moving samples into, out of and between buffers. Every function that writes marks the buffer as written.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/buffer.h"

namespace qvl::core {

enum class BandLayout { Interleaved, Planar };

// All samples in packed rows, in the buffer's own type; the memory need not be aligned.
QVL_API void ReadSamples(const ImageBufferInfo& buffer, void* samples,
                         BandLayout layout = BandLayout::Interleaved);
QVL_API void WriteSamples(const ImageBufferInfo& buffer, const void* samples,
                          BandLayout layout = BandLayout::Interleaved);

// The first values.size() samples of the first band, row by row, converted from or to the buffer's type.
QVL_API void ReadValues(const ImageBufferInfo& buffer, std::span<double> values);
QVL_API void WriteValues(const ImageBufferInfo& buffer, std::span<const double> values);

// Copies the rectangle that both have, which may overlap. Values saturate in another type, and anything but
// zero is 1 in a binary buffer. One band is copied to each of three; of three bands, one takes the first.
QVL_API void CopyBuffer(const ImageBufferInfo& source, const ImageBufferInfo& destination);

// The same, but only where the one-band mask is not zero. The buffers must not overlap.
QVL_API void CopyWhere(const ImageBufferInfo& source, const ImageBufferInfo& destination,
                       const ImageBufferInfo& mask);

// A colour as one value, for 8- and 16-bit buffers. A fill of one band takes its red.
constexpr int64_t kPackedColorFlag = 0x40000000;
constexpr double PackColor(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<double>(kPackedColorFlag + red + (green << 8) + (blue << 16));
}

// The value that a band takes from a packed colour; any other value is returned as it is.
QVL_API double ColorComponent(double color, int64_t band);

QVL_API void FillBuffer(const ImageBufferInfo& buffer, double value);

// Sets entries `first` to `last` of a one-row table to values that run linearly between the two given.
QVL_API void FillRamp(const ImageBufferInfo& table, int64_t first, double firstValue, int64_t last,
                      double lastValue);

}  // namespace qvl::core
