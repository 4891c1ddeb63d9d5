#include "platform/image/morphology.h"

#include <algorithm>
#include <memory>

#include "platform/image/plane.h"
#include "platform/image/row_kernels.h"

namespace qvl::image {
namespace {

using Fold = void (*)(uint8_t* values, int64_t distance, int64_t count);

// Replaces each element by the extreme of the `length` elements that start with it, `stride` apart. Every
// fold doubles the stretch that an element stands for. Returns how many elements have a complete stretch.
int64_t FoldStretches(Fold fold, uint8_t* values, int64_t count, int64_t stride, int64_t length) {
  for (int64_t covered = 1; covered < length;) {
    const int64_t step = std::min(covered, length - covered);
    count -= step * stride;
    fold(values, step * stride, count);
    covered += step;
  }
  return count;
}

// Within a frame of neutral pixels the image is one long row, in which both directions are plain strides.
void FilterBySquare(Plane<const uint8_t> source, Plane<uint8_t> destination, int64_t passes, Fold fold,
                    uint8_t neutral) {
  const int64_t frameX = std::clamp<int64_t>(passes, 0, source.width);
  const int64_t frameY = std::clamp<int64_t>(passes, 0, source.height);
  const int64_t pitch = source.width + 2 * frameX;
  const int64_t size = pitch * (source.height + 2 * frameY);
  const auto framed = std::make_unique_for_overwrite<uint8_t[]>(size);

  uint8_t* next = std::fill_n(framed.get(), frameY * pitch + frameX, neutral);
  for (int64_t y = 0; y < source.height; ++y) {
    if (y > 0)
      next = std::fill_n(next, 2 * frameX, neutral);
    next = std::copy_n(source[y], source.width, next);
  }
  std::fill(next, framed.get() + size, neutral);

  const int64_t count = FoldStretches(fold, framed.get(), size, pitch, 2 * frameY + 1);
  FoldStretches(fold, framed.get(), count, 1, 2 * frameX + 1);

  for (int64_t y = 0; y < source.height; ++y)
    std::copy_n(&framed[y * pitch], source.width, destination[y]);
}

}  // namespace

void Erode(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination, int64_t passes) {
  FilterBySquare(Reading(source), Writing(destination), passes, kernels::FoldMinimum, UINT8_MAX);
}

void Dilate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination, int64_t passes) {
  FilterBySquare(Reading(source), Writing(destination), passes, kernels::FoldMaximum, 0);
}

}  // namespace qvl::image
