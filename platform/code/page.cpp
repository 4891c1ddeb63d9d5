/*
 * Turns a grey image into a two-valued page and can clear the ink joined to the image's border by
 * a flood fill. The blank margin laid down first is what lets that fill run without bounds checks.
 */
#include "platform/code/page.h"

namespace qvl::code {
namespace {

constexpr uint8_t kInk = 0;
constexpr uint8_t kPaper = UINT8_MAX;

}  // namespace

Page::Page(const core::ImageBufferInfo& image, int64_t level, Foreground ink)
    : width_(static_cast<int>(image.width) + 2 * kMargin),
      height_(static_cast<int>(image.height) + 2 * kMargin),
      pixels_(static_cast<size_t>(width_) * height_, kPaper) {
  for (int64_t y = 0; y < image.height; ++y) {
    const uint8_t* source = image.Row<uint8_t>(y);
    uint8_t* row = &pixels_[IndexOf(0, y)];
    for (int64_t x = 0; x < image.width; ++x)
      row[x] = (source[x] > level) == (ink == Foreground::Bright) ? kInk : kPaper;
  }
}

bool Page::EraseInkAtBorder() {
  std::vector<int64_t> erased;  // whose neighbours are yet to be visited
  // A pixel becomes paper before it is pushed, so none is pushed twice and the loop below ends.
  const auto erase = [&](int64_t index) {
    if (pixels_[index] == kInk) {
      pixels_[index] = kPaper;
      erased.push_back(index);
    }
  };

  // For an image 100 pixels wide, width_ is 132 and lastX is 99, the image's own last column.
  const int lastX = width_ - 2 * kMargin - 1;
  const int lastY = height_ - 2 * kMargin - 1;
  for (int x = 0; x <= lastX; ++x) {
    erase(IndexOf(x, 0));
    erase(IndexOf(x, lastY));
  }
  for (int y = 0; y <= lastY; ++y) {
    erase(IndexOf(0, y));
    erase(IndexOf(lastX, y));
  }

  const bool anyTouched = !erased.empty();
  while (!erased.empty()) {
    const int64_t index = erased.back();
    erased.pop_back();
    // Only the four direct neighbours are followed, so ink that meets just at a corner stays.
    for (const int step : {-1, 1, -width_, width_})  // the margin keeps these on the page
      erase(index + step);
  }
  return anyTouched;
}

}  // namespace qvl::code
