/*
 * Measures how far each 8-bit pixel stands from the middle between the darkest and brightest value
 * in the square around it, and thresholds that distance on request. A run drops the old residuals,
 * allocates the wanted ones and then fills them, either in one vector pass or by a chain of
 * whole-image operations. Allocation has to come first, because the image route takes a filled
 * holder as the sign that its residual is wanted.
 */
#include "grid/kernels/min_max_filter.h"

#include <algorithm>
#include <cmath>

#include "foundation/system/cpu_description.h"
#include "grid/kernels/min_max_vector.h"
#include "platform/image/arithmetic.h"
#include "platform/image/morphology.h"
#include "platform/image/threshold.h"

namespace qvl::cal::grid {

using core::SampleType;

// A window of 4 gives radius 2, a square of 5 by 5; a window of 5 gives radius 3, a square of 7 by
// 7.
MinMaxFilter::MinMaxFilter(double windowSize) : radius_(static_cast<int64_t>(std::ceil(windowSize / 2))) {}

void MinMaxFilter::ReleaseMinMaxFilter() {
  dark_.ReleaseHeldId();
  bright_.ReleaseHeldId();
  source_ = {};
}

void MinMaxFilter::AttachMinMaxSource(const core::ImageBufferInfo& source) {
  ReleaseMinMaxFilter();
  source_ = source;
}

void MinMaxFilter::RunMinMaxFilter(const core::ImageBufferInfo& source, std::optional<Residual> only,
                                   std::optional<MinMaxRoute> route) {
  AttachMinMaxSource(source);
  // An empty `only` differs from both values, so both residuals are allocated.
  if (only != Residual::Dark)
    bright_ = CBufferIdHolder::Allocate(source_.width, source_.height, SampleType::Int8);
  if (only != Residual::Bright)
    dark_ = CBufferIdHolder::Allocate(source_.width, source_.height, SampleType::Int8);
  if (route.value_or(ChooseRoute()) == MinMaxRoute::ImageOperations)
    RunImageOperations();
  else
    ComputeResidualsByVectors(source_, radius_, dark_.bufferInfo(), bright_.bufferInfo());
}

MinMaxRoute MinMaxFilter::ChooseRoute() const {
  constexpr int64_t kNarrowestForVectors = 16;
  // With radius 2 the image must be at least 16 wide and 4 high, with radius 10 at least 20 each
  // way.
  return HasCpuFeature16() && source_.width >= std::max(2 * radius_, kNarrowestForVectors) &&
                 source_.height >= 2 * radius_
             ? MinMaxRoute::Vector
             : MinMaxRoute::ImageOperations;
}

void MinMaxFilter::RunImageOperations() const {
  const CBufferIdHolder low = CBufferIdHolder::Allocate(source_.width, source_.height, SampleType::UInt8);
  const CBufferIdHolder high = CBufferIdHolder::Allocate(source_.width, source_.height, SampleType::UInt8);
  // Two 8-bit extremes add up to as much as 510, hence 16 bits.
  const CBufferIdHolder sum = CBufferIdHolder::Allocate(source_.width, source_.height, SampleType::UInt16);
  if (!low || !high || !sum)
    return;
  image::Erode(source_, *low, radius_);
  image::Dilate(source_, *high, radius_);
  image::Add(*low, *high, *sum);

  // Once the sum exists the minimum is no longer needed, so its pixels are reused for the middle.
  const core::ImageBufferInfo& middle = *low;
  if (bright_) {
    image::ShiftRight(*sum, 1, middle);
    image::SubtractSaturated(source_, middle, *bright_);
  }
  // Must follow the bright residual, since the sum is changed in place. For extremes 10 and 13 the
  // bright middle is 23 >> 1 = 11, the dark one 24 >> 1 = 12.
  if (dark_) {
    image::AddConstant(*sum, 1, *sum);
    image::ShiftRight(*sum, 1, middle);
    image::SubtractSaturated(middle, source_, *dark_);
  }
}

void MinMaxFilter::ThresholdFilterResidual(const core::ImageBufferInfo& destination, int64_t offset,
                                           Residual residual, std::optional<core::Rectangle> area) const {
  const CBufferIdHolder& image = ResidualImage(residual);
  if (!image)
    return;
  const core::ImageBufferInfo& whole = *image;
  image::Threshold(area ? whole.View(*area) : whole, destination, image::Condition::GreaterOrEqual, offset);
}

}  // namespace qvl::cal::grid
