// The inner loop of the warps: one band of an image, sampled at a run of positions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/image/warp.h"

namespace qvl::image {

inline constexpr int kPositionBits = 10;
inline constexpr int32_t kWholePixel = 1 << kPositionBits;
inline constexpr int32_t kHalfPixel = kWholePixel / 2;

// Source positions in units of 1 / kWholePixel, or kNoSource<int32_t>.
struct PositionRun {
  const int32_t* x;
  const int32_t* y;
  int64_t count;
};

template <typename Sample>
struct SourcePlane {
  const Sample* origin;
  int64_t pitch;  // in samples
  int64_t width;
  int64_t height;

  Sample Nearest(int64_t x, int64_t y) const {
    return origin[std::clamp<int64_t>(y, 0, height - 1) * pitch + std::clamp<int64_t>(x, 0, width - 1)];
  }
};

// The reference, a pixel at a time. The vector kernels repeat its operations in the same order, so that a
// result does not depend on the processor, and leave the rim of the source to it.
namespace scalar {

template <typename Sample>
using RealFor = std::conditional_t<sizeof(Sample) <= 2 || std::is_same_v<Sample, float>, float, double>;

template <typename Real>
Real Linear(Real a, Real b, Real t) {
  return a + (b - a) * t;
}

// The Catmull-Rom spline through four samples, at t between the middle two.
template <typename Real>
Real Cubic(Real a, Real b, Real c, Real d, Real t) {
  const Real cubic = (b - c) * 3 + (d - a);
  const Real quadratic = (a - b) + (c - b) - cubic;
  return b + ((cubic * t + quadratic) * t + (c - a)) * (t * Real{0.5});
}

template <typename Sample, typename Real>
Sample RoundToSample(Real value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return value;
  } else {
    using Limits = std::numeric_limits<Sample>;
    return static_cast<Sample>(std::floor(std::clamp<Real>(value, Limits::min(), Limits::max()) + Real{0.5}));
  }
}

template <typename Sample>
Sample Interpolate(const SourcePlane<Sample>& source, int64_t x, int64_t y, Interpolation interpolation) {
  if (interpolation == Interpolation::Nearest)
    return source.Nearest((x + kHalfPixel) >> kPositionBits, (y + kHalfPixel) >> kPositionBits);

  using Real = RealFor<Sample>;
  const Real tx = static_cast<Real>(x & (kWholePixel - 1)) / kWholePixel;
  const Real ty = static_cast<Real>(y & (kWholePixel - 1)) / kWholePixel;
  const auto at = [&](int dx, int dy) {
    return static_cast<Real>(source.Nearest((x >> kPositionBits) + dx, (y >> kPositionBits) + dy));
  };
  if (interpolation == Interpolation::Bilinear)
    return RoundToSample<Sample>(Linear(Linear(at(0, 0), at(1, 0), tx), Linear(at(0, 1), at(1, 1), tx), ty));

  const auto row = [&](int dy) { return Cubic(at(-1, dy), at(0, dy), at(1, dy), at(2, dy), tx); };
  return RoundToSample<Sample>(Cubic(row(-1), row(0), row(1), row(2), ty));
}

template <typename Sample>
void Resample(const SourcePlane<Sample>& source, PositionRun run, Resampling resampling, Sample* out) {
  const auto covers = [](int64_t size, int64_t position) {
    return position >= -kHalfPixel && position < size * kWholePixel - kHalfPixel;
  };
  for (int64_t i = 0; i < run.count; ++i) {
    const int32_t x = run.x[i];
    const int32_t y = run.y[i];
    const bool hasSource =
        x != kNoSource<int32_t> && y != kNoSource<int32_t> &&
        (resampling.border == Border::Replicate || (covers(source.width, x) && covers(source.height, y)));
    if (hasSource)
      out[i] = Interpolate(source, x, y, resampling.interpolation);
    else if (resampling.border != Border::Keep)
      out[i] = 0;
  }
}

}  // namespace scalar

// The sample types of camera images have vector kernels.
void Resample(const SourcePlane<uint8_t>& source, PositionRun run, Resampling resampling, uint8_t* out);
void Resample(const SourcePlane<uint16_t>& source, PositionRun run, Resampling resampling, uint16_t* out);
void Resample(const SourcePlane<float>& source, PositionRun run, Resampling resampling, float* out);
using scalar::Resample;

}  // namespace qvl::image
