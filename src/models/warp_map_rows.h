#pragma once

// What the models that fill warp maps themselves have in common.

#include <algorithm>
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
//
// New maps are new memory, which the system zeroes a huge page at a time as it is first written, while any
// other thread that writes to the same page waits for it. So the blocks of rows are handed out in an order
// that sends threads that start together to pages far apart: the k-th block is block
// (k mod kStreams) stride + k / kStreams.
template <typename FillRow>
void FillWarpMapRows(const WarpMapJob& job, const FillRow& fillRow) {
  constexpr int64_t kElementsPerBlock = 1 << 16;
  constexpr int64_t kStreams = 8;
  const int64_t height = job.destinationSizeY;
  const int64_t rowsPerBlock = kElementsPerBlock / (job.destinationSizeX + 1) + 1;
  const int64_t stride = ((height + rowsPerBlock - 1) / rowsPerBlock + kStreams - 1) / kStreams;
  tasks::ParallelFor(kStreams * stride, 1, [&](int64_t begin, int64_t end) {
    for (int64_t k = begin; k < end; ++k) {
      const int64_t first = (k % kStreams * stride + k / kStreams) * rowsPerBlock;
      for (int64_t y = first; y < std::min(first + rowsPerBlock, height); ++y) {
        if (job.mapDepth == 32)
          fillRow(y, job.mapX->Row<int32_t>(y), job.mapY->Row<int32_t>(y));
        else
          fillRow(y, job.mapX->Row<int16_t>(y), job.mapY->Row<int16_t>(y));
      }
    }
  });
}

}  // namespace qvl::cal
