/*
 * Reduces three colour bands to one, or 16-bit samples to 8 bits by table, one pixel at a time.
 */
#include "platform/image/convert.h"

#include "platform/image/plane.h"

namespace qvl::image {
namespace {

// The weights are in 65536ths and add up to one, so that grey stays what it is.
uint32_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
  // Adding 32768, half a unit, rounds to nearest. Even white at 16 bits, 65535 * 65536 + 32768,
  // still fits in 32 bits, so larger weights could overflow.
  return (19595 * red + 38470 * green + 7471 * blue + 32768) >> 16;
}

template <typename T>
void ConvertSamples(const core::ImageBufferInfo& colour, const core::ImageBufferInfo& destination) {
  MapPixels([](T red, T green, T blue) { return Luminance(red, green, blue); }, Writing<T>(destination),
            Reading<T>(colour, 0), Reading<T>(colour, 1), Reading<T>(colour, 2));
}

}  // namespace

void ConvertToLuminance(const core::ImageBufferInfo& colour, const core::ImageBufferInfo& destination) {
  if (colour.type == core::SampleType::UInt16)
    ConvertSamples<uint16_t>(colour, destination);
  else
    ConvertSamples<uint8_t>(colour, destination);
}

void MapThroughTable(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                     std::span<const uint8_t, 65536> table) {
  // The table has an entry for each 16-bit value, so the index needs no check. The lambda copies
  // the span, not the table.
  MapPixels([table](uint16_t value) { return table[value]; }, Writing(destination),
            Reading<uint16_t>(source));
}

}  // namespace qvl::image
