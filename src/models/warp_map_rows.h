#pragma once

// What the models that fill warp maps themselves have in common.

#include <cmath>
#include <cstdint>

#include "api/context/model_jobs.h"
#include "platform/core/buffer.h"
#include "platform/tasks/tasks.h"

namespace qvl::cal {

// Map units per pixel.
inline double FixedPointScale(const WarpMapJob& job) {
  constexpr int64_t kShiftMask = 31;
  return std::ldexp(1.0, static_cast<int>(job.fractionalBits & kShiftMask));
}

// Calls fillRow(y, rowOfMapX, rowOfMapY) for each row, from several threads, with int32_t or int16_t
// pointers.
template <typename FillRow>
void FillWarpMapRows(const WarpMapJob& job, const FillRow& fillRow) {
  constexpr int64_t kElementsPerBlock = 1 << 16;
  const int64_t rowsPerBlock = kElementsPerBlock / (job.destinationSizeX + 1) + 1;
  tasks::ParallelFor(job.destinationSizeY, rowsPerBlock, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      if (job.mapDepth == 32)
        fillRow(y, job.mapX->Row<int32_t>(y), job.mapY->Row<int32_t>(y));
      else
        fillRow(y, job.mapX->Row<int16_t>(y), job.mapY->Row<int16_t>(y));
    }
  });
}

}  // namespace qvl::cal
