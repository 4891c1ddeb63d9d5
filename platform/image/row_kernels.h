// The inner loops of the pixel operations, compiled for several instruction sets and chosen at run time.
// None touches memory beyond the elements that it is given.
#pragma once

#include <cstdint>
#include <span>

namespace qvl::image::kernels {

// The weights of a smoothing kernel add up to this, and each is smaller.
constexpr int kWeightSum = 256;

// values[i] = min or max of values[i] and the old values[i + distance], for i below count.
void FoldMinimum(uint8_t* values, int64_t distance, int64_t count);
void FoldMaximum(uint8_t* values, int64_t distance, int64_t count);

// out[i] = (in[i] ^ flip) >= level ? mark : 0. The rows may be the same.
void MarkAtLeast(const uint8_t* in, uint8_t flip, uint8_t level, uint8_t mark, uint8_t* out, int64_t count);

// out[i] = sum of weights[k] * rows[k][i].
void BlendRows(const uint8_t* const* rows, std::span<const uint16_t> weights, uint16_t* out, int64_t count);

// out[i] = sum of weights[k] * in[i + k], over kWeightSum^2 and rounded.
void BlendAlongRow(const uint16_t* in, std::span<const uint16_t> weights, uint8_t* out, int64_t count);

// Writes every i at which in[i] differs from in[i - 1], in ascending order, and returns their number.
int64_t FindChanges(const uint8_t* in, int64_t count, int32_t* positions);

}  // namespace qvl::image::kernels
