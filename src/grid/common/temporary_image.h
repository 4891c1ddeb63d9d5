#pragma once

#include "foundation/error_report.h"
#include "foundation/id_holder.h"

namespace qvl::cal::grid {

// A one-band image as large as another. The holder is empty after a failure, which is reported.
inline CBufferIdHolder AllocateTemporaryImage(const core::ImageBufferInfo& like, core::SampleType type) {
  CBufferIdHolder image = CBufferIdHolder::Allocate(like.width, like.height, type);
  if (!image)
    core::ReportError(nullptr, ErrorCode::NotEnoughMemory,
                      u"Cannot allocate temporary buffer in host memory.");
  return image;
}

}  // namespace qvl::cal::grid
