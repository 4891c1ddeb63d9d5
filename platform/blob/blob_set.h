#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/blob/bit_plane.h"
#include "platform/blob/qvlblob.h"

namespace qvl::blob {

// The 8-connected components of an image's foreground, numbered from 0 in raster order.
class BlobSet {
 public:
  BlobSet() = default;
  BlobSet(const core::ImageBufferInfo& image, Foreground foreground);

  int64_t Count() const { return static_cast<int64_t>(firstRuns_.size()) - 1; }
  const BitPlane& Pixels() const { return pixels_; }

  int64_t Area(int64_t blob) const { return areas_[blob]; }

  // Never empty, and in raster order.
  std::span<const Run> Runs(int64_t blob) const {
    return {runs_.data() + firstRuns_[blob], runs_.data() + firstRuns_[blob + 1]};
  }

 private:
  BitPlane pixels_;
  std::vector<Run> runs_;                  // blob after blob
  std::vector<uint32_t> firstRuns_ = {0};  // of each blob, and the end of the last
  std::vector<int64_t> areas_;
};

}  // namespace qvl::blob
