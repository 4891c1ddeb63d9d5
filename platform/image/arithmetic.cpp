/*
 * Runs one small function over all pixels through MapPixels, with the sample types set by Reading
 * and Writing, 8-bit unsigned unless stated. The functions compute in int, and the result is
 * narrowed only when it is stored.
 */
#include "platform/image/arithmetic.h"

#include <algorithm>
#include <functional>

#include "platform/image/plane.h"

namespace qvl::image {

void Not(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination) {
  MapPixels(std::bit_not(), Writing(destination), Reading(source));
}

void And(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
         const core::ImageBufferInfo& destination) {
  MapPixels(std::bit_and(), Writing(destination), Reading(first), Reading(second));
}

void Or(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
        const core::ImageBufferInfo& destination) {
  MapPixels(std::bit_or(), Writing(destination), Reading(first), Reading(second));
}

void Add(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
         const core::ImageBufferInfo& destination) {
  // The largest sum, 255 + 255 = 510, needs the wider destination.
  MapPixels(std::plus(), Writing<uint16_t>(destination), Reading(first), Reading(second));
}

void AddConstant(const core::ImageBufferInfo& source, uint16_t constant,
                 const core::ImageBufferInfo& destination) {
  // Storing the sum in 16 bits makes it wrap: 65535 + 2 becomes 1.
  MapPixels([constant](int value) { return value + constant; }, Writing<uint16_t>(destination),
            Reading<uint16_t>(source));
}

void ShiftRight(const core::ImageBufferInfo& source, int bits, const core::ImageBufferInfo& destination) {
  // Without a limit on the result, 4096 >> 4 = 256 is stored as 0.
  MapPixels([bits](int value) { return value >> bits; }, Writing(destination), Reading<uint16_t>(source));
}

void SubtractSaturated(const core::ImageBufferInfo& first, const core::ImageBufferInfo& second,
                       const core::ImageBufferInfo& destination) {
  // The limit has to apply before narrowing: 10 - 200 = -190 becomes -128, whereas its low byte
  // alone would read as 66.
  MapPixels([](int a, int b) { return std::clamp(a - b, INT8_MIN, INT8_MAX); }, Writing<int8_t>(destination),
            Reading(first), Reading(second));
}

}  // namespace qvl::image
