// The inner loop of a matrix warp: the source positions of a run of destination pixels.
#pragma once

#include <cstdint>

namespace qvl::image {

// Of a pixel's index in its run.
struct LinearFunction {
  double first;
  double step;
};

struct RunProjection {
  LinearFunction u, v, w;
  bool roundsToNearest;  // or else toward zero
};

// Writes u / w and v / w as integers, or kNoSource for both where w is not positive or either does not fit.
void ProjectRun(const RunProjection& projection, int64_t count, int32_t* x, int32_t* y);
void ProjectRun(const RunProjection& projection, int64_t count, int16_t* x, int16_t* y);

}  // namespace qvl::image
