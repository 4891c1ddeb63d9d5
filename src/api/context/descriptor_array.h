#pragma once

#include <cstdint>
#include <span>

#include "api/context/descriptor.h"
#include "foundation/table.h"

namespace qvl::cal {

// A fixed number of new descriptors. The usual case, a single one, allocates nothing.
class DescriptorArray {
 public:
  explicit DescriptorArray(int64_t count) : count_(count), several_(count > 1 ? count : 0) {}

  std::span<ImageCalibrationDescriptor> Elements() {
    return count_ == 1 ? std::span(&single_, 1) : std::span(several_.data(), several_.size());
  }

  ImageCalibrationDescriptor& operator[](int64_t index) { return Elements()[index]; }

 private:
  int64_t count_;
  ImageCalibrationDescriptor single_;
  CTable1D<ImageCalibrationDescriptor> several_;
};

}  // namespace qvl::cal
