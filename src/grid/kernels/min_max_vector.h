#pragma once

#include <cstdint>

#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// MinMaxFilter's residuals in one pass over the rows, without an image between. Either may be null.
void ComputeResidualsByVectors(const core::ImageBufferInfo& source, int64_t radius,
                               const core::ImageBufferInfo* dark, const core::ImageBufferInfo* bright);

}  // namespace qvl::cal::grid
