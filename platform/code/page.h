#pragma once

#include <cstdint>
#include <vector>

#include "platform/code/qvlcode.h"
#include "platform/core/buffer.h"

namespace qvl::code {

// An image as black ink on white paper, with a blank margin around it. Rows are packed.
class Page {
 public:
  static constexpr int kMargin = 16;

  // The ink is the pixels above the level, for Foreground::Bright, or else the others.
  Page(const core::ImageBufferInfo& image, int64_t level, Foreground ink);

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return pixels_.data(); }

  // Erases whatever touches the image's border. Returns whether anything did.
  bool EraseInkAtBorder();

 private:
  int64_t IndexOf(int64_t imageX, int64_t imageY) const {
    return (imageY + kMargin) * width_ + imageX + kMargin;
  }

  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace qvl::code
