#pragma once

#include <cstdint>
#include <vector>

#include "platform/blob/qvlblob.h"

namespace qvl::blob {

// The foreground of an image at one bit per pixel, inside a frame of background one pixel wide.
class BitPlane {
 public:
  BitPlane() = default;
  BitPlane(const core::ImageBufferInfo& image, Foreground foreground);

  int32_t Height() const { return height_; }

  // Also for the pixels of the frame.
  bool IsSet(int32_t x, int32_t y) const {
    const int64_t bit = FirstWord(y) * kWordBits + x;
    return (words_[bit / kWordBits] >> (bit % kWordBits)) & 1;
  }

  bool IsAnySet(const Run& run) const;

  int64_t CountRuns() const;
  void AppendRuns(int32_t y, std::vector<Run>& runs) const;

 private:
  static constexpr int32_t kWordBits = 64;

  // Every row ends in a clear bit, which is also the frame left of the next row.
  int64_t FirstWord(int32_t y) const { return 1 + (y + 1) * wordsPerRow_; }

  int32_t height_ = 0;
  int64_t wordsPerRow_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace qvl::blob
