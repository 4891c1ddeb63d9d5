#pragma once

#include <cstdint>
#include <exception>

#include "foundation/work_buffers.h"

namespace qvl::cal::grid {

// Ends the search for a board. The core has already reported the lack of memory.
struct WorkImageUnavailable : std::exception {};

// A work buffer for code that cannot go on without it.
class WorkImage {
 public:
  explicit WorkImage(core::SampleType type) : buffers_(type) {}

  // The contents are undefined afterwards.
  const core::ImageBufferInfo& Resize(int64_t width, int64_t height) {
    if (!buffers_.ResizeWorkBuffers(width, height))
      throw WorkImageUnavailable();
    return buffers_.childBuffer();
  }

  const core::ImageBufferInfo* operator->() const { return &buffers_.childBuffer(); }

 private:
  WorkBufferSet buffers_;
};

}  // namespace qvl::cal::grid
