/*
 * Implements the row loops with Highway. The part before HWY_ONCE is compiled once per instruction
 * set, and the part inside it a single time, as plain functions that forward to the variant suited
 * to the processor. The kernels that write one output per element pass a lambda to Generate, which
 * handles vector widths and row ends; FindChanges has its own loop because its output varies in
 * length.
 */
#include "platform/image/row_kernels.h"

#include <bit>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it has to change if the
// file moves.
#define HWY_TARGET_INCLUDE "platform/image/row_kernels.cpp"
#include <hwy/foreach_target.h>  // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::image::kernels::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// out[i] = compute(tag, i), with the widest vectors of T that fit. The last vector overlaps its predecessor;
// it is computed first, so `compute` may read `out` from i onwards.
template <typename T, size_t kLanes = 64 / sizeof(T), typename Out, typename Compute>
HWY_INLINE void Generate(Out* out, int64_t count, const Compute& compute) {
  const hn::CappedTag<T, kLanes> tag;
  const hn::Rebind<Out, decltype(tag)> outTag;
  const auto lanes = static_cast<int64_t>(hn::Lanes(tag));
  // A row shorter than one vector retries with a smaller cap, down to single elements. With
  // 16-byte vectors, 13 bytes fall to 8 lanes: elements 5 to 12 are computed first, 0 to 7 are
  // stored, then 5 to 12. A count of zero ends at one lane and writes nothing.
  if (count < lanes) {
    if constexpr (kLanes > 1)
      Generate<T, (kLanes > 8 ? kLanes / 2 : 1)>(out, count, compute);
    return;
  }
  // The loop may overwrite elements that this vector reads when a kernel works in place. Computing
  // it afterwards would fold or threshold some elements twice.
  const auto last = compute(tag, count - lanes);
  for (int64_t i = 0; i < count - lanes; i += lanes)
    hn::StoreU(compute(tag, i), outTag, out + i);
  hn::StoreU(last, outTag, out + count - lanes);
}

// Works in place because i ascends: with a positive distance, values[i + distance] is loaded
// before its own turn to be overwritten.
void FoldMinimum(uint8_t* values, int64_t distance, int64_t count) {
  Generate<uint8_t>(values, count, [=](auto tag, int64_t i) HWY_ATTR {
    return hn::Min(hn::LoadU(tag, values + i), hn::LoadU(tag, values + i + distance));
  });
}

void FoldMaximum(uint8_t* values, int64_t distance, int64_t count) {
  Generate<uint8_t>(values, count, [=](auto tag, int64_t i) HWY_ATTR {
    return hn::Max(hn::LoadU(tag, values + i), hn::LoadU(tag, values + i + distance));
  });
}

void MarkAtLeast(const uint8_t* in, uint8_t flip, uint8_t level, uint8_t mark, uint8_t* out, int64_t count) {
  Generate<uint8_t>(out, count, [=](auto tag, int64_t i) HWY_ATTR {
    const auto value = hn::Xor(hn::LoadU(tag, in + i), hn::Set(tag, flip));
    // The maximum of value and level equals value exactly when value >= level, which gives an
    // unsigned comparison from Max and Eq.
    return hn::IfThenElseZero(hn::Eq(hn::Max(value, hn::Set(tag, level)), value), hn::Set(tag, mark));
  });
}

void BlendRows(const uint8_t* const* rows, std::span<const uint16_t> weights, uint16_t* out, int64_t count) {
  Generate<uint16_t>(out, count, [=](auto tag, int64_t i) HWY_ATTR {
    const hn::Rebind<uint8_t, decltype(tag)> byteTag;
    // Weights that add up to kWeightSum keep the sum within 255 * 256 = 65280, so 16 bits suffice.
    auto sum = hn::Zero(tag);
    for (size_t k = 0; k < weights.size(); ++k)
      sum = hn::Add(sum,
                    hn::Mul(hn::PromoteTo(tag, hn::LoadU(byteTag, rows[k] + i)), hn::Set(tag, weights[k])));
    return sum;
  });
}

void BlendAlongRow(const uint16_t* in, std::span<const uint16_t> weights, uint8_t* out, int64_t count) {
  Generate<uint16_t>(out, count, [=](auto tag, int64_t i) HWY_ATTR {
    const hn::RebindToSigned<decltype(tag)> signedTag;
    const hn::Rebind<uint8_t, decltype(tag)> byteTag;
    // Starting at half of kWeightSum makes the final shift round. Two weights of 128 over inputs
    // of 25600 add 12800 each; 25600 + 128, shifted right by 8, is 100.
    auto sum = hn::Set(tag, kWeightSum / 2);
    for (size_t k = 0; k < weights.size(); ++k) {
      // The scaled weight fits 16 bits only because each weight is below kWeightSum. MulHigh drops
      // 16 bits, so the product comes out as in * weight / 256.
      const auto weight = hn::Set(tag, static_cast<uint16_t>(weights[k] * kWeightSum));
      sum = hn::Add(sum, hn::MulHigh(hn::LoadU(tag, in + i + k), weight));
    }
    return hn::DemoteTo(byteTag, hn::BitCast(signedTag, hn::ShiftRight<8>(sum)));
  });
}

int64_t FindChanges(const uint8_t* in, int64_t count, int32_t* positions) {
  const hn::CappedTag<uint8_t, 64> tag;
  const auto lanes = static_cast<int64_t>(hn::Lanes(tag));
  int64_t found = 0;
  // Element 0 has no predecessor, so at most count - 1 positions are written. The row 5 5 7 7 5
  // gives 2 and 4.
  int64_t i = 1;
  for (; i + lanes <= count; i += lanes) {
    // One bit per lane: 8 bytes match the cap of 64 lanes, and the zeros cover the bytes that
    // narrower vectors leave unwritten.
    uint8_t maskBytes[8] = {};
    hn::StoreMaskBits(tag, hn::Ne(hn::LoadU(tag, in + i), hn::LoadU(tag, in + i - 1)), maskBytes);
    uint64_t mask;
    std::memcpy(&mask, maskBytes, sizeof mask);
    // Clearing the lowest set bit each time yields the positions in ascending order.
    for (; mask != 0; mask &= mask - 1)
      positions[found++] = static_cast<int32_t>(i + std::countr_zero(mask));
  }
  // The rest goes one by one, since an overlapping last vector would report some positions twice.
  for (; i < count; ++i) {
    if (in[i] != in[i - 1])
      positions[found++] = static_cast<int32_t>(i);
  }
  return found;
}

}  // namespace qvl::image::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::image::kernels {

HWY_EXPORT(FoldMinimum);
HWY_EXPORT(FoldMaximum);
HWY_EXPORT(MarkAtLeast);
HWY_EXPORT(BlendRows);
HWY_EXPORT(BlendAlongRow);
HWY_EXPORT(FindChanges);

void FoldMinimum(uint8_t* values, int64_t distance, int64_t count) {
  HWY_DYNAMIC_DISPATCH(FoldMinimum)(values, distance, count);
}

void FoldMaximum(uint8_t* values, int64_t distance, int64_t count) {
  HWY_DYNAMIC_DISPATCH(FoldMaximum)(values, distance, count);
}

void MarkAtLeast(const uint8_t* in, uint8_t flip, uint8_t level, uint8_t mark, uint8_t* out, int64_t count) {
  HWY_DYNAMIC_DISPATCH(MarkAtLeast)(in, flip, level, mark, out, count);
}

void BlendRows(const uint8_t* const* rows, std::span<const uint16_t> weights, uint16_t* out, int64_t count) {
  HWY_DYNAMIC_DISPATCH(BlendRows)(rows, weights, out, count);
}

void BlendAlongRow(const uint16_t* in, std::span<const uint16_t> weights, uint8_t* out, int64_t count) {
  HWY_DYNAMIC_DISPATCH(BlendAlongRow)(in, weights, out, count);
}

int64_t FindChanges(const uint8_t* in, int64_t count, int32_t* positions) {
  return HWY_DYNAMIC_DISPATCH(FindChanges)(in, count, positions);
}

}  // namespace qvl::image::kernels
#endif
