#pragma once

#include <cstdint>
#include <optional>

#include "foundation/id_holder.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// With `low` and `high` the extremes of a square around a pixel, as far as it lies in the image:
enum class Residual : int64_t {
  Bright = 128,  // pixel - floor((low + high) / 2)
  Dark = 256,    // ceil((low + high) / 2) - pixel
};

// Both give the same pixels.
enum class MinMaxRoute { Vector, ImageOperations };

// How far each pixel of an 8-bit image lies from the middle of the grey range around it, as a signed 8-bit
// image. Unlike a local mean, that middle does not depend on how much of the window is ink.
class MinMaxFilter {
 public:
  // The square reaches ceil(windowSize / 2) pixels to each side.
  explicit MinMaxFilter(double windowSize = 4);

  // Drops the residuals of any earlier source.
  void AttachMinMaxSource(const core::ImageBufferInfo& source);

  // Replaces the residuals of the previous run by one, or by both. A residual whose image cannot be allocated
  // stays empty, and one whose working images cannot be is left at 0; the core reports either lack.
  void RunMinMaxFilter(const core::ImageBufferInfo& source, std::optional<Residual> only,
                       std::optional<MinMaxRoute> route = std::nullopt);

  void ReleaseMinMaxFilter();

  // Empty unless the last run made it.
  const CBufferIdHolder& ResidualImage(Residual residual) const {
    return residual == Residual::Bright ? bright_ : dark_;
  }

  // Sets the destination where the residual, or a rectangle of it, is at least the offset. Without that
  // residual the destination stays as it is.
  void ThresholdFilterResidual(const core::ImageBufferInfo& destination, int64_t offset, Residual residual,
                               std::optional<core::Rectangle> area = std::nullopt) const;

 private:
  MinMaxRoute ChooseRoute() const;
  void RunImageOperations() const;

  int64_t radius_;
  core::ImageBufferInfo source_;  // a view, whose pixels are read during a run only
  CBufferIdHolder dark_;
  CBufferIdHolder bright_;
};

}  // namespace qvl::cal::grid
